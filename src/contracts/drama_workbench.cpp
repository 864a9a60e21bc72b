/*
 * Builds the default workbench document as JSON from a constant table of built-in sections, with
 * English or Chinese texts. drama_workbench_definition fetches the path table for the chosen
 * language once, then hands it with each row to section_object, which turns the row into one JSON
 * object and resolves the row's folder keys. The language flag picks titles, descriptive texts and
 * path-table values; literal folders and name patterns come out the same for both languages. The
 * section table is the one piece of state kept between calls.
 */
#include "contracts/drama_workbench.h"

#include <string>
#include <string_view>
#include <vector>

#include "projects/path_tables.h"

namespace mirevak::contracts {

namespace {

using Names = std::vector<std::string_view>;

// A built-in section. Folders named by the path table come first in
// "pathPrefixes", then literal folders of both layouts and older ones; an
// empty list means the member is absent.
struct Section {
  // The views do not own their text, so rows must be filled from string literals or other storage
  // that outlives the table.
  std::string_view id, en_title, zh_title;
  Names artifact_types, table_keys, literal_prefixes, name_patterns;
};

// Built on the first call and returned by reference from then on; C++ runs this initialization
// once even if threads race to it. Row order becomes the order of the document's "sections" array.
const std::vector<Section>& sections() {
  static const std::vector<Section> kSections = {
      {"projectContract",
       "ZO Rozav Project Contract",
       "voz项目契约",
       {},
       {},
       {".mirevak"},
       {"project.json", "project_config.json"}},
      {"scripts",
       "Screenplay",
       "剧本",
       {"source_script", "script_part"},
       {"scriptParts", "sourceScripts"},
       {"剧本", "assets/source_scripts", "assets/pre_clipped"},
       {"EP*.txt", "*_part*.txt", "*screenplay*.txt", "*screenplay*.doc", "*screenplay*.docx", "*剧本*.txt",
        "*剧本*.doc", "*剧本*.docx"}},
      {"assets",
       "Assets",
       "资产",
       {"character_definition", "scene_definition", "prop_definition", "character_asset", "scene_asset", "prop_asset",
        "wardrobe_asset", "user_upload"},
       {"characters", "scenes", "props", "wardrobe", "freeGeneration"},
       {"资产/角色", "资产/场景", "资产/道具", "资产/换装", "自由生成", ".mirevak/uploads", "assets/script",
        "assets/characters", "assets/scene", "assets/scenes", "assets/props", "assets/prop", "assets/wardrobe",
        "assets/env", "assets/audios", "assets/reference_videos", "assets/free_generation", "inputs/uploads"},
       {"character-definitions.json", "scene-definitions.json", "prop-definitions.json", "角色定义.json",
        "场景定义.json", "道具定义.json", "step1_out.json", "sets.json", "props.json"}},
      {"storyboards",
       "Storyboards",
       "分镜脚本",
       {"storyboard_part", "shot", "wardrobe_change"},
       {"storyboardParts", "wardrobe"},
       {"分镜", "资产/换装", "assets/script"},
       {"storyboard-EP*.json", "EP*-wardrobe.json", "EP*.json", "*分镜*.json", "voice_scenes_out_part*.json",
        "wardrobe_part*.json"}},
      {"videoGroups",
       "Video Clips",
       "视频片段",
       {"scene_group", "group_confirmation", "video_group"},
       {"sceneGroups", "videoGroupPrompts", "generatedVideos"},
       {"视频片段/分组方案", "视频片段/视频提示词", ".mirevak/runs/scene_groups", ".mirevak/runs/video_groups",
        "视频片段", "output/scene_groups", "output/videos"},
       {"EP*-video-grouping-plan.json", "EP*-video-prompts.json", "grouping-confirmation.json", "EP* 视频分组方案.json",
        "EP* 视频提示词.json", "分组确认记录.json", "video_group_part*.json", "video_group_prompt_part*.json",
        "video_group_confirmation.json", "GROUP*_*.mp4"}},
      {"supplement",
       "Pickup Shots",
       "补镜头",
       {"supplement_shot"},
       {"supplements"},
       {"补镜头", "output/videos/reference_video_clips", "output/supplements"},
       {}},
      {"merge", "Final", "合成", {"merged_video"}, {"mergedVideos"}, {"合成", "output/merged_videos"}, {}},
      {"cover", "Covers", "封面", {"cover_image"}, {"covers"}, {"封面", "合成/封面", "output/images/cover_images"}, {}},
      {"files", "Files", "文件浏览", {}, {}, {}, {}},
  };
  return kSections;
}

// Keeps order and duplicates. An empty list gives [] rather than null, so a caller that wants the
// member absent must test for emptiness first.
Json string_array(const Names& names) {
  Json a = Json::array();
  for (std::string_view n : names) a.push_back(n);
  return a;
}

Json section_object(const Section& s, const Json& table, bool english) {
  Json o = Json::object();
  o["id"] = s.id;
  // Repeats the id. The Chinese note in the definition asks editors to leave both unchanged, so
  // that the default rendering still applies.
  o["builtIn"] = s.id;
  o["title"] = english ? s.en_title : s.zh_title;
  if (!s.artifact_types.empty()) o["artifactTypes"] = string_array(s.artifact_types);
  // Either source is enough to write the member. "scripts" has two table keys and three literals,
  // so it gets five entries with the table folders at indexes 0 and 1; "projectContract" has no
  // keys and gets just ".mirevak"; "files" has neither and gets no "pathPrefixes".
  if (!s.table_keys.empty() || !s.literal_prefixes.empty()) {
    Json prefixes = Json::array();
    // A missing or non-text entry keeps its place as "" so every list has
    // its full length.
    for (std::string_view key : s.table_keys) {
      auto it = table.find(key);
      prefixes.push_back(it != table.end() && it->is_string() ? it->get<std::string>() : std::string());
    }
    // Nothing is deduplicated here: a literal equal to a folder from the path table appears twice.
    for (std::string_view literal : s.literal_prefixes) prefixes.push_back(literal);
    o["pathPrefixes"] = std::move(prefixes);
  }
  if (!s.name_patterns.empty()) o["namePatterns"] = string_array(s.name_patterns);
  return o;
}

}  // namespace

Json drama_workbench_definition(bool english) {
  // Looked up once per call because the folder names depend on the language; the loop below passes
  // the same table to each section.
  const Json table = projects::drama_project_paths(english);

  Json customization = Json::object();
  customization["historyDir"] = ".mirevak/workbench-history";
  // These are paths into this same document, with "sections[]" standing for each element. The
  // section members "id" and "builtIn" are left out, in line with the notes below.
  customization["editableFields"] =
      Json::array({"title", "description", "sections[].title", "sections[].hidden", "sections[].pathPrefixes",
                   "sections[].namePatterns", "sections[].keywords"});
  customization["notes"] =
      english ? "Keep built-in section ids stable. Match custom sections with pathPrefixes, namePatterns, and keywords."
              : "内置 section 的 id/builtIn 保持不变即可复用默认短剧短片渲染；新增自定义 section 时可用 "
                "pathPrefixes、namePatterns、keywords 匹配项目文件。";

  Json list = Json::array();
  for (const Section& s : sections()) list.push_back(section_object(s, table, english));

  Json doc = Json::object();
  doc["schemaVersion"] = 1;
  doc["template"] = "drama-gen.default";
  doc["title"] = english ? "ZO Rozav Workspace" : "短剧短片工作台";
  doc["description"] =
      english ? "Organizes screenplay, assets, storyboards, video clips, pickup shots, "
                "free-generation results, and final outputs into an editable project view."
              : "把短剧短片项目文件夹里的剧本、资产、分镜、视频片段、补镜头、自由生成和合成产物组织成一个可修改视图。";
  doc["agentEditable"] = true;
  // The moves leave both locals spent, so anything added to them must come before this point.
  doc["customization"] = std::move(customization);
  doc["sections"] = std::move(list);
  return doc;
}

}  // namespace mirevak::contracts

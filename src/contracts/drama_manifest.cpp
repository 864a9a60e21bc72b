/*
 * Puts together a manifest from a common head, the script contract and three lists of folders. The
 * folders shown to the user come from a fixed table here that gives their order and meanings,
 * while their paths are looked up by key in the project path table of the chosen language. The
 * support and internal folders are written out in place and do not depend on the language. Nothing
 * is written to disk; the caller gets the JSON value.
 */
#include "contracts/drama_manifest.h"

#include <array>
#include <string_view>

#include "contracts/drama_script_contract.h"
#include "contracts/manifest_fragments.h"
#include "projects/path_tables.h"

namespace mirevak::contracts {

namespace {

// The entries are filled by position, so the Chinese text comes before the English one. The views
// point at string literals, which live as long as the program.
struct VisibleFolder {
  std::string_view key, zh, en;
};

// The order here is the order of the list in the manifest. Each key must match one in the project
// path table, or the folder is listed with an empty path. The array's size is spelled out: one
// entry too many does not compile, but one too few leaves an entry of empty texts at the end, so
// change the number together with the entries.
constexpr std::array<VisibleFolder, 11> kVisibleFolders{{
    {"scriptParts",
     "存放当前项目的生产剧本分片 txt，使用 EP01.txt、EP02.txt；原始用户剧本放在配置的 sourceScripts 路径。",
     "Production screenplay parts such as EP01.txt. Imported source files stay under the configured sourceScripts "
     "path."},
    {"sourceScripts", "存放用户导入或追加的原始剧本文件，保留用户原文件格式。",
     "Original screenplay files supplied or appended by the user, preserving their source formats."},
    {"characters", "角色设定、参考图、多视图、角色视频参考与音色文件。",
     "Character definitions, reference images, turnarounds, reference videos, and voice files."},
    {"scenes", "场景设定、环境参考与可复用场景素材。", "Scene definitions and reusable environment references."},
    {"props", "关键道具设定、参考图与生成结果。", "Story-relevant prop definitions and reference assets."},
    {"wardrobe", "仅在分镜分析确认真实换装需求后写入角色换装记录。",
     "Character wardrobe and state changes created only after storyboard analysis finds a real need."},
    {"storyboardParts", "一集一个 canonical storyboard-EPXX.json。",
     "One canonical storyboard JSON per episode, named storyboard-EPXX.json."},
    {"generatedVideos", "存放用户可见的分组方案、视频提示词、视频和历史版本。",
     "User-visible grouping plans, video prompts, generated group videos, and recoverable history."},
    {"supplements", "存放补拍、重生成、局部修复和对应记录。",
     "Pickup shots, local repairs, and their user-meaningful records."},
    {"freeGeneration", "实验性、不一定进入正片的生成结果。",
     "Exploratory results that do not necessarily enter the final episode."},
    {"mergedVideos", "按 EP 存放最终成片、字幕、音频、封面和交付文件。",
     "Final episode videos, subtitles, audio, covers, and delivery files."},
}};

// A missing key and a value that is not a string both give an empty path instead of an error, and
// the caller still lists the folder.
std::string table_path(const Json& table, std::string_view key) {
  auto it = table.find(key);
  return it != table.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The generated videos live one level down ("video-clips/videos"); the
// user sees their parent folder.
std::string videos_parent(std::string path) {
  // The slash is part of the suffix, so only a whole last component is cut: "video-clips/videos"
  // becomes "video-clips", while "my-videos" and a bare "videos" stay as they are.
  constexpr std::string_view kSuffix = "/videos";
  // The size test comes first because the subtraction is unsigned and would wrap on a shorter
  // path. As a loop it also strips repeated components, so "a/videos/videos" gives "a".
  while (path.size() >= kSuffix.size() && path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    path.resize(path.size() - kSuffix.size());
  return path;
}

// The common shape of an entry for the visible and the internal folders, with the path as its
// first member.
Json path_meaning(std::string path, std::string_view meaning) {
  Json e = Json::object();
  e["path"] = std::move(path);
  e["meaning"] = meaning;
  return e;
}

}  // namespace

// The same flag picks the path table and the meaning, so path and text are in one language. The
// result has one entry for each entry of kVisibleFolders, whether or not a path was found.
Json drama_folder_structure(bool english) {
  const Json table = projects::drama_project_paths(english);
  Json list = Json::array();
  for (const VisibleFolder& f : kVisibleFolders) {
    std::string path;
    // The one folder whose path is not taken from the table as it stands. In English the parent is
    // worked out from the table's path; in Chinese it is a fixed name, so a change to the Chinese
    // table does not alter it and has to be repeated here.
    if (f.key == "generatedVideos") {
      path = english ? videos_parent(table_path(table, f.key)) : std::string("视频片段");
    } else {
      path = table_path(table, f.key);
    }
    list.push_back(path_meaning(std::move(path), english ? f.en : f.zh));
  }
  return list;
}

// The head comes first and the members below are added to it. The language flag reaches the head
// and the visible folders only.
Json drama_project_manifest(const std::optional<std::string>& project_name, bool english) {
  Json m = manifest_head(kDramaWorkflow, project_name, english);
  // The member name matters: rewrite_script_usage_paths looks for the contract under
  // "scriptContract" when it is given a whole manifest. The manifest must not gain a "scripts"
  // member of its own, or that function would take the manifest for the contract.
  m["scriptContract"] = project_drama_script_contract();
  m["visibleFolders"] = drama_folder_structure(english);

  // Held apart from the visible folders because it holds the output behind a selector, not the
  // user's material. It is the only kind of entry with a writePolicy, so it is built by hand
  // instead of through path_meaning.
  Json support = Json::object();
  support["path"] = "mirevak-output/drama-gen/visual-style-gallery";
  support["meaning"] = "视觉风格库 HTML 与 styles.json；它是项目配置选择器的支撑输出，不属于自由生成素材。";
  support["writePolicy"] = "浏览或刷新视觉风格库时写到这里，或写到用户指定 output-dir；不要放进 自由生成。";
  m["supportFolders"] = Json::array({support});

  // Working folders under .mirevak, listed separately so that they do not appear among the folders
  // meant for the user.
  Json internal = Json::array();
  internal.push_back(path_meaning(".mirevak/logs", "运行日志，默认不展示给普通用户。"));
  internal.push_back(path_meaning(".mirevak/db", "本地索引或状态数据库，默认不展示给普通用户。"));
  internal.push_back(path_meaning(".mirevak/runs", "Agent 的中间状态、分组确认、索引和可恢复运行数据。"));
  internal.push_back(path_meaning(".mirevak/cache", "缓存文件。"));
  internal.push_back(path_meaning(".mirevak/tmp", "临时文件。"));
  m["internalFolders"] = std::move(internal);
  return m;
}

}  // namespace mirevak::contracts

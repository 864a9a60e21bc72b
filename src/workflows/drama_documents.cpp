/*
 * Builds the documents a drama project starts with and brings those of an existing project up to
 * date. The builders only return a value or a text, while the write, ensure and refresh functions
 * work on files below the project root. New and refreshed documents take their workflow members
 * from the same contract and their paths from the same tables, so the two stay alike. The updating
 * functions leave an absent file absent and write only after a real change, so they can be run
 * again at no cost to the files.
 */
#include "workflows/drama_documents.h"

#include <array>
#include <initializer_list>
#include <system_error>

#include "base/checked_join.h"
#include "base/files_within.h"
#include "base/fs.h"
#include "base/text.h"
#include "contracts/drama_manifest.h"
#include "contracts/manifest_fragments.h"
#include "projects/path_tables.h"
#include "projects/project_paths.h"
#include "projects/workflow_binding.h"
#include "workflows/json_documents.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

namespace {

// Template lines; "{}" marks where a value goes.
constexpr std::string_view kChineseContext =
    "# {} Agent Context\n"
    "\n"
    "这个项目是 Drama Gen voz项目实例。APP 文件目录和用户在电脑文件夹里看到的结构应该保持一致。\n"
    "\n"
    "## Workflow Contract\n"
    "\n"
    "- Workflow: `drama-gen/SKILL.md`\n"
    "- Structure contract: `drama-project-structure/v2`\n"
    "- Path language: `zh-CN`\n"
    "- Full reference: `drama-gen/references/project-structure.md`\n"
    "\n"
    "Agent 进入项目时，先读 `.mirevak/project.json`、`.mirevak/project_manifest.json` 和本文件。用户可见文件的读取、写入和链接必须以 `.mirevak/project.json.paths` 与 `pathRules` 为唯一依据，不要根据当前回复语言自行翻译或拼接路径。\n"
    "\n"
    "## 用户可见目录\n"
    "\n"
    "- 剧本/: 存放当前项目的生产剧本分片 txt，分片使用 EP01.txt、EP02.txt，EP 和数字之间不要有空格，方便用户直接检查。后续分镜、视频分组、视频生成、补镜头和合成都从这些分片 txt 开始。\n"
    "- 剧本/原剧本/: 存放用户导入或追加的原始剧本文件，保留用户原文件格式；可以有多份，和用户传入或追加的文件保持一致。资产识别读取这里的完整原剧本；追加剧本时不要覆盖旧原剧本，新的分片从当前最大 EP 继续续号。\n"
    "- 资产/角色/: 角色设定、角色参考图、多视图、视频参考和角色音色；新项目不创建 character_voice_mapping.json，只有用户确认上传音色文件或用角色参考视频锁定音色后才写入音色映射。明确选择不固定音色的普通角色不创建映射，也不要求音色文件。\n"
    "- 资产/场景/: 场景设定、环境参考和分镜需要复用的场景素材。\n"
    "- 资产/道具/: 关键道具设定、参考图和生成结果。\n"
    "- 资产/换装/: 角色服装变化、造型状态和换装参考；新项目保持为空，只在已有分镜并确认某集存在真实换装需求后写入 EPXX_换装.json，不创建占位文件。\n"
    "- 分镜/: 存放分镜 JSON。一集一个 JSON 时，直接写成 storyboard-EP01.json、storyboard-EP02.json，不要再套 EP 文件夹。新建、缺失、范围化或模型重生成的分镜必须通过 Mirevak 分镜任务生成；用户明确要求校验规则或修改已存在的 canonical storyboard-EPXX.json 时，只能用已注册的 save-artifact.js 携带当前文件哈希完整保存，不能直接手写或修补文件。读取旧项目时兼容 EP01.json，但旧名保持只读。\n"
    "- 视频片段/: 存放用户可见的视频生产资料。分组方案写到 视频片段/分组方案/EP01 视频分组方案.json，视频提示词写到 视频片段/视频提示词/EP01 视频提示词.json，生成结果按 EP 建子目录，例如 视频片段/视频/EP01/GROUP01_12s.mp4。重生成某个 EP/GROUP 前，把该组旧视频移到 视频片段/视频/history/EPXX_GROUPY_vN.mp4，vN 从 1 开始按已有历史自增。\n"
    "- 补镜头/: 存放补拍、重生成、局部修复和对应参考；内容多时可以按 EP 或任务建子目录。\n"
    "- 自由生成/: 实验性、非正式、不一定进入正片的生成结果。\n"
    "- 合成/: 按 EP 建子目录，存放最终成片、字幕、音频、封面和交付文件，例如 合成/EP01/EP01.mp4。\n"
    "\n"
    "## 支撑输出目录\n"
    "\n"
    "- mirevak-output/drama-gen/visual-style-gallery/: 视觉风格库 HTML 与 styles.json；这是项目配置选择器的支撑输出，不属于“自由生成”。浏览或刷新视觉风格库时写到这里，或写到用户指定 output-dir。\n"
    "\n"
    "## 视觉风格推荐规则\n"
    "\n"
    "- 用户首次设置视觉风格或要求改变视觉风格时，无论是否明确说“推荐”，都必须先运行 drama-gen/scripts/refresh-visual-style-gallery.mjs，并把用户的自然语言风格方向作为 query；“欧美真人”这类随口方向也必须触发刷新，不能直接起草自定义风格。\n"
    "- 只有 styles.json.source 以 member-style-list 开头且 styles 非空时，才把它当作当前完整风格库；如果 source 包含 backend-config、select_style 或 local-fallback，或者刷新失败、结果缺失/为空，必须暂停并报告阻塞，不能把加载失败当成“库内无匹配”。\n"
    "- 必须遍历完整风格库，结合每个条目的完整 name 和 description 做语义匹配。只能推荐当前 member gallery 数据或已确认 projectConfig 里存在的准确风格名称；故事分析只能用于排序已有风格，不能发明最终风格。\n"
    "- 如果有合理候选，先用风格库中的准确名称向用户推荐并等待确认；只有完整风格库确实没有合理候选，或用户明确拒绝库内候选时，才进入 gallery 之外的自定义方向起草与确认流程。\n"
    "- 写入 projectConfig.visualStyle 必须使用 drama-gen/scripts/set-visual-style.mjs；不要用 apply_patch、node -e、shell heredoc 或临时脚本直接改 .mirevak/project.json。用户只回复“2D 纯手绘”这类短词时不能继续，除非它是当前会员风格库中的精确名称；自定义风格必须先收集或由 agent 起草完整风格提示词，让用户确认，并按实际原因传 --custom-reason no-match|user-rejected-gallery 与 --custom-confirmed。\n"
    "- 如果用户确实要 gallery 之外的新风格，先说明稳定性风险，询问用户有没有写好的完整风格提示词；如果没有，agent 应根据用户方向起草一版，再按会员自定义风格流程确认名称、描述、预览图、背景色、关联已有风格和适用边界。\n"
    "\n"
    "## 分镜后生产检查规则\n"
    "\n"
    "- 分镜生成后、进度汇报时、进入分组/视频提示词/正片视频前，都必须按 EP 汇报分镜后待处理事项。\n"
    "- 必须提示：哪些 EP 有分镜新增角色/场景/道具，需要用户查看「处理新资产」；哪些 EP 有换装提示或 reason 文案明显指向闪回/战损/旧时服饰/换装，需要用户查看「处理换装」。\n"
    "- 如果某集分镜总时长明显偏短（例如低于 45 秒，或低于同批/相邻集时长中位数的一半），要点名 EP 并建议重新生成分镜，避免大模型偶发漏剧情。\n"
    "- 对疑似漏剧情的 EP，建议检查原剧本台词是否都保留在分镜 voice_content；未实际检查前不要声称台词完整。\n"
    "\n"
    "## 视频前资产完整性提示规则\n"
    "\n"
    "- 在说“没有缺图阻塞”、生成视频提示词、继续生产计划或提交正片视频任务前，必须像工作台红色警告一样检查并提示资产媒体缺项。\n"
    "- 硬阻塞：视频范围内用到的角色缺主图/参考图、场景缺图、道具缺图、真实换装记录缺换装图。硬阻塞必须先补齐、复用、忽略或让用户明确跳过后才能继续。\n"
    "- 非阻塞但必须提示：角色缺三视图/多视图；以及已在当前确认方案中明确选择不固定音色的普通角色。后一类不要求参考视频、抽取音色或音频映射，但必须说明视频模型会自行生成声音，不同 GROUP 可能变声。缺少已选择的参考视频、上传音频、抽取音色或旁白音频仍是硬阻塞，不能用“继续”跳过。\n"
    "- 不要把 batch-generate-asset-images 的 base 检查说成全部参考资产已就绪；base 只代表角色主图、场景图、道具图。\n"
    "\n"
    "## 内部目录\n"
    "\n"
    "- .mirevak/logs/: 运行日志。\n"
    "- .mirevak/db/: 本地数据库和索引。\n"
    "- .mirevak/runs/: Agent 中间状态、分组确认、索引和可恢复运行数据。\n"
    "- .mirevak/cache/: 缓存。\n"
    "- .mirevak/tmp/: 临时文件。\n"
    "\n"
    "普通用户文件目录里不要展示 .mirevak，也不要把 bin、logs、sql、output 这类工程目录暴露成项目内容。\n";

// The fifteen marks are filled by position: the name, the structure contract, the path language
// and then twelve folders. Adding or moving a line with a mark means changing the value list in
// drama_agent_context_text in the same way.
constexpr std::string_view kEnglishContext =
    "# {} Agent Context\n"
    "\n"
    "This is an ZO Rozav project. The app workspace and the user's filesystem must show the same files.\n"
    "\n"
    "## Workflow Contract\n"
    "\n"
    "- Workflow: `drama-gen/SKILL.md`\n"
    "- Structure contract: `{}`\n"
    "- Path language: `{}`\n"
    "- Full reference: `drama-gen/references/project-structure.md`\n"
    "\n"
    "Always read `.mirevak/project.json` first. Treat its `paths` and `pathRules` as the only source of truth for user-visible reads, writes, and clickable links. Never translate or reconstruct a path from the current reply language. The current configured roots are:\n"
    "\n"
    "- Screenplay parts: `{}`\n"
    "- Source screenplay files: `{}`\n"
    "- Characters: `{}`\n"
    "- Scenes: `{}`\n"
    "- Props: `{}`\n"
    "- Wardrobe: `{}`\n"
    "- Storyboards: `{}`\n"
    "- Grouping plans: `{}`\n"
    "- Video prompts: `{}`\n"
    "- Generated videos: `{}`\n"
    "- Pickup shots: `{}`\n"
    "- Final outputs: `{}`\n"
    "\n"
    "Follow the active Skill for visual-style confirmation, storyboard generation, asset readiness, voice consistency, paid model confirmation, pickup shots, and final assembly. Write real artifacts first, then update `.mirevak` state. Do not expose `.mirevak`, raw logs, caches, temporary files, or engineering folders as ordinary project content.\n";

// The marks for the structure contract and the reference have to stay:
// ensure_structure_reference_section looks for these two values, and without them in the text it
// would append the section again on each call.
constexpr std::string_view kWorkflowContractSection =
    "## Workflow Contract\n"
    "\n"
    "- Workflow: `{}`\n"
    "- Structure contract: `{}`\n"
    "- Full reference: `{}`\n"
    "\n"
    "Agent 进入项目时，先读 `.mirevak/project_manifest.json` 和本文件；需要通用目录语义时，读取上面的 reference。reference 是 workflow 级规则，本文件只记录当前项目实例状态。\n"
    "\n"
    "模型文本任务返回的 JSON 无法解析时，先使用 project_manifest 中注册的 `repair-json-artifact` 恢复流程。只允许自动采用不改变字符串和标量内容、且通过对应分镜/资产/分组契约的低风险括号、方括号或逗号结构修复；缺字段或字段类型错误时停止并提醒用户决定是否重新生成，禁止自动再次提交付费任务；不要把长 JSON 放进对话或手工找标点。\n";

constexpr std::string_view kStructureId = contracts::kDramaWorkflow.structure_id;
constexpr std::string_view kStructureReference = contracts::kDramaWorkflow.structure_reference;

// `pattern` with each "{}" replaced by the next value.
std::string fill_template(std::string_view pattern, std::initializer_list<std::string> values) {
  // Only the pattern is scanned, not the values put in, so a project named "A{}" keeps its braces.
  // With one value, "a {} b {}" gives "a x b {}": marks beyond the last value stay as they are,
  // and surplus values are ignored.
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // compare cuts its range at the end of the text, so a lone "{" as the last character is simply
    // no match.
    if (pattern.compare(i, 2, "{}") == 0 && value != values.end()) {
      out += *value++;
      // Skips the "}", the loop's own step having covered only the "{".
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// An absent key or a value that is not text gives an empty string, so a gap in the table shows up
// as an empty pair of backticks in the context file.
std::string text_of(const Json& table, const char* key) {
  auto it = table.find(key);
  return it != table.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The unsigned case comes first because is_number_integer is true for unsigned values too, and one
// above the signed maximum would not survive the signed reading. A float such as 1.0 is not
// accepted, nor is the text "1".
bool is_positive_integer(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() >= 1;
  if (value.is_number_integer()) return value.get<std::int64_t>() >= 1;
  return false;
}

bool is_non_blank_text(const Json& value) {
  return value.is_string() && !base::trim_unicode(value.get_ref<const std::string&>()).empty();
}

// The one source of both the default and the backfilled configuration, which differ only in the
// narrative mode.
Json project_config(std::string_view narrative_mode) {
  Json delivery = Json::object();
  delivery["videoAspectRatio"] = "";
  Json image = Json::object();
  // The ratio and the pixel size describe the same picture (2560 / 16 * 9 = 1440), so they have to
  // be changed together.
  image["aspectRatio"] = "16:9";
  image["resolution"] = "2K";
  image["width"] = 2560;
  image["height"] = 1440;
  Json style = Json::object();
  style["name"] = "";
  style["description"] = "";
  style["source"] = "workspace";
  Json config = Json::object();
  config["delivery"] = std::move(delivery);
  config["assetImage"] = std::move(image);
  config["visualStyle"] = std::move(style);
  config["scriptLanguage"] = "";
  config["narrativeMode"] = narrative_mode;
  // Marks the configuration as migrated: migrate_narrative_mode then leaves it alone, even while
  // the mode is still blank.
  config["narrativeModeSchemaVersion"] = 1;
  config["narratorVoicePrompt"] = "";
  return config;
}

}  // namespace

// A new project starts with a blank mode, whereas a project whose metadata lacks a configuration
// is given a definite one.
Json default_project_config() { return project_config(""); }
Json backfill_project_config() { return project_config("剧情模式"); }

// Answers whether the configuration was altered, which the caller needs to decide about writing. A
// positive schema version ends the work at once, so a second call changes nothing.
bool migrate_narrative_mode(Json& config) {
  if (!config.is_object()) return false;
  auto version = config.find("narrativeModeSchemaVersion");
  if (version != config.end()) {
    // When the camel-case key exists, it alone decides. With 0, null or "1" in it the migration
    // goes on, without a look at the older spelling, and sets it to 1.
    if (is_positive_integer(*version)) return false;
  } else if (auto legacy = config.find("narrative_mode_schema_version");
             legacy != config.end() && is_positive_integer(*legacy)) {
    return false;
  }
  bool has_mode = false;
  // A mode under any of the four spellings counts, and it stays under its own key:
  // {"narration_mode": "x"} gains only the schema version. A blank or non-text value does not
  // count.
  for (const char* key : {"narrativeMode", "narrative_mode", "narrationMode", "narration_mode"}) {
    auto it = config.find(key);
    has_mode = has_mode || (it != config.end() && is_non_blank_text(*it));
  }
  // Also replaces a "narrativeMode" that is present but blank or not text.
  if (!has_mode) config["narrativeMode"] = "剧情模式";
  config["narrativeModeSchemaVersion"] = 1;
  return true;
}

// The language flag has to be the same for all four members that take it, or the paths would not
// fit the contract beside them. The project name is stored untrimmed, and a missing one becomes an
// empty text.
Json drama_project_metadata(const std::optional<std::string>& project_name, bool english) {
  Json doc = Json::object();
  doc["schemaVersion"] = 1;
  doc["projectType"] = "drama-gen";
  doc["projectName"] = project_name.value_or("");
  doc["workflow"] = contracts::workflow_member(contracts::kDramaWorkflow, english);
  doc["structureContract"] = contracts::structure_contract_member(contracts::kDramaWorkflow, english);
  doc["projectConfig"] = default_project_config();
  doc["paths"] = projects::drama_project_paths(english);
  doc["pathRules"] = projects::drama_path_rules(english);
  return doc;
}

// A new index has no artifacts and no relationships, but both arrays are present from the start,
// so a reader need not tell an absent list from an empty one.
Json drama_artifact_index() {
  Json doc = Json::object();
  doc["schemaVersion"] = 1;
  doc["projectType"] = "drama-gen";
  doc["artifacts"] = Json::array();
  doc["relationships"] = Json::array();
  doc["artifactTypes"] = Json::array({"source_script",
                                      "script_part",
                                      "character_definition",
                                      "scene_definition",
                                      "prop_definition",
                                      "character_asset",
                                      "scene_asset",
                                      "prop_asset",
                                      "wardrobe_asset",
                                      "wardrobe_change",
                                      "character_voice_mapping",
                                      "storyboard_part",
                                      "shot",
                                      "scene_group",
                                      "group_confirmation",
                                      "video_group",
                                      "supplement_shot",
                                      "merged_video",
                                      "cover_image",
                                      "free_generation",
                                      "user_upload"});
  return doc;
}

Json drama_uploads_index() {
  Json doc = Json::object();
  doc["schemaVersion"] = 1;
  doc["uploads"] = Json::array();
  doc["usageKinds"] =
      Json::array({"unclassified", "character_reference", "scene_asset", "prop_asset", "wardrobe_reference",
                   "storyboard_reference", "video_reference", "cover_base", "cover_style_reference"});
  return doc;
}

std::string drama_agent_context_text(const std::optional<std::string>& project_name, bool english) {
  // Trimmed before the test, so a name of nothing but spaces gets the default title, just like a
  // missing one; "  Luna " is shown as "Luna".
  std::string name = project_name ? std::string(base::trim_unicode(*project_name)) : std::string();
  if (name.empty()) name = english ? "ZO Rozav Project" : "voz项目";
  // The Chinese text has a single mark and spells its folders out, so it does not follow changes
  // in the path table as the English text does.
  if (!english) return fill_template(kChineseContext, {name});
  const Json paths = projects::drama_project_paths(true);
  // The order here is that of the marks in the template. A swapped pair would still produce a
  // well-formed text, but with folders under the wrong labels.
  return fill_template(
      kEnglishContext,
      {name, std::string(kStructureId), "en-US", text_of(paths, "scriptParts"), text_of(paths, "sourceScripts"),
       text_of(paths, "characters"), text_of(paths, "scenes"), text_of(paths, "props"), text_of(paths, "wardrobe"),
       text_of(paths, "storyboardParts"), text_of(paths, "sceneGroups"), text_of(paths, "videoGroupPrompts"),
       text_of(paths, "generatedVideos"), text_of(paths, "supplements"), text_of(paths, "mergedVideos")});
}

// An existing file is left as it is, whatever it holds. The path is added to `created` only when
// this call made the file, so the list tells new files from those already there.
Status write_agent_context_if_absent(const fs::path& root, const std::string& text, std::vector<std::string>& created) {
  if (MV_TRY(base::write_file_if_absent_within(root, kAgentContextPath, text, 0644)))
    created.emplace_back(kAgentContextPath);
  return {};
}

// Appends the contract section to an existing context file and keeps the text above it, including
// what users wrote.
Status ensure_structure_reference_section(const fs::path& root) {
  auto document = MV_TRY(read_project_document(root, kAgentContextPath));
  if (!document) return {};
  std::string& text = *document;
  // Both values have to be present. A file that names the reference but another structure id gets
  // a new section at its end, and the earlier one stays.
  if (text.find(kStructureReference) != std::string::npos && text.find(kStructureId) != std::string::npos) return {};
  // Ends an unfinished last line first, so that the heading is preceded by an empty line: "abc"
  // becomes "abc", an empty line, then the section.
  if (text.empty() || text.back() != '\n') text += '\n';
  text += '\n';
  text += fill_template(kWorkflowContractSection,
                        {"drama-gen/SKILL.md", std::string(kStructureId), std::string(kStructureReference)});
  return write_project_document(root, kAgentContextPath, text);
}

// Absent files, text that does not parse and JSON other than an object all count as success
// without a write, so a damaged document is left for its owner. The path decides which steps
// apply: the two contract members go into any document, the rest only into the metadata or the
// manifest.
Status refresh_drama_project_document(const fs::path& root, std::string_view relative, bool english) {
  const auto text = MV_TRY(read_project_document(root, relative));
  if (!text) return {};
  auto parsed = parse_document_value(*text);
  if (!parsed || !parsed->is_object()) return {};
  Json& doc = *parsed;

  bool changed = merge_json_member(doc, "workflow", contracts::workflow_member(contracts::kDramaWorkflow, english));
  // "|=" and not "||", here and below: the right side does the update, and a short circuit would
  // skip it once something had changed.
  changed |= merge_json_member(doc, "structureContract",
                               contracts::structure_contract_member(contracts::kDramaWorkflow, english));
  if (relative == kDramaMetadataPath) {
    // Either spelling counts as a configuration, so a project with the older key does not end up
    // with two.
    if (!doc.contains("projectConfig") && !doc.contains("project_config")) {
      doc["projectConfig"] = backfill_project_config();
      changed = true;
    }
    changed |= fill_missing_json_member(doc, "paths", projects::drama_project_paths(english));
    changed |= fill_missing_json_member(doc, "pathRules", projects::drama_path_rules(english));
    // Looks for the newer spelling first, so when both exist only that one is migrated. A
    // configuration filled in just above passes through as well, but it already carries schema
    // version 1 and its mode is not touched.
    auto config = doc.find("projectConfig");
    if (config == doc.end()) config = doc.find("project_config");
    if (config != doc.end()) {
      // Both results are stored before they are combined, so that each step runs whatever the
      // other answered.
      const bool migrated = migrate_narrative_mode(*config);
      const bool dropped = projects::remove_redraw_member(*config);
      changed = changed || migrated || dropped;
    }
  } else if (relative == kDramaManifestPath) {
    changed |= contracts::drama_manifest_script_part(doc);
  }
  // Without a change the file keeps its bytes, including any formatting that parsing and writing
  // it again would lose.
  if (!changed) return {};
  return write_json_document(root, relative, doc);
}

}  // namespace mirevak::workflows

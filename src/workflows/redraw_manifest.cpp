/*
 * Builds the redraw project manifest in memory and writes it when the file is missing or differs.
 * The stored document, or an empty object, goes through reconcile, which overwrites some members
 * and only fills in others, and reports whether anything changed. That one flag decides the write,
 * so each step that alters the document has to feed it. Errors in checking, reading or parsing end
 * the call before the write.
 */
#include "workflows/redraw_manifest.h"

#include <array>
#include <string_view>

#include "base/checked_join.h"
#include "base/fs.h"
#include "contracts/manifest_fragments.h"
#include "contracts/redraw_script_contract.h"
#include "contracts/redraw_visible_folders.h"
#include "projects/path_tables.h"
#include "projects/project_paths.h"
#include "workflows/json_documents.h"
#include "workflows/script_contract_merge.h"
#include "workflows/workflow_refusals.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

namespace {

// One rule under its manifest key, with the same place spelled for both layouts.
struct RuleRow {
  std::string_view key, chinese, english;
};

// EPXX, GROUPXX, NN and {name} are stored as literal placeholders; nothing is substituted here.
// The array size is written out by hand: a row too many does not compile, while a row too few
// leaves an empty row at the end that would turn into a rule with an empty key.
constexpr std::array<RuleRow, 25> kRedrawRules = {{
    {"sourceCharacterAssetPath", "视频分析/分析结果/原片资产/原片角色.json",
     "video-analysis/results/source-assets/source-characters.json"},
    {"sourceSceneAssetPath", "视频分析/分析结果/原片资产/原片场景.json",
     "video-analysis/results/source-assets/source-scenes.json"},
    {"sourcePropAssetPath", "视频分析/分析结果/原片资产/原片道具.json",
     "video-analysis/results/source-assets/source-props.json"},
    {"characterDefinitionPath", "目标资产/角色/角色定义.json", "target-assets/characters/character-definitions.json"},
    {"characterMainImageConfirmationPath", "目标资产/角色/角色主图确认记录.json",
     "target-assets/characters/character-main-image-confirmations.json"},
    {"characterVoicePlanPath", "目标资产/角色/角色音色方案.md", "target-assets/characters/character-voice-plan.md"},
    {"characterVoiceMappingPath", "目标资产/角色/音色/character_voice_mapping.json",
     "target-assets/characters/voices/character_voice_mapping.json"},
    {"sceneDefinitionPath", "目标资产/场景/场景定义.json", "target-assets/scenes/scene-definitions.json"},
    {"propDefinitionPath", "目标资产/道具/道具定义.json", "target-assets/props/prop-definitions.json"},
    {"ignoredAssetsPath", "目标资产/已忽略资产.json", "target-assets/ignored-assets.json"},
    {"wardrobePattern", "目标资产/换装/EPXX_换装.json", "target-assets/wardrobe/EPXX-wardrobe.json"},
    {"targetSubtitlePattern", "目标字幕/目标字幕_EPXX.srt", "target-subtitles/target-subtitles-EPXX.srt"},
    {"targetStoryboardPattern", "目标分镜/storyboard-EPXX.json", "target-storyboards/storyboard-EPXX.json"},
    {"sourceCheckedStoryboardPattern", "目标分镜/storyboard-EPXX_根据原片自检版.json",
     "target-storyboards/storyboard-EPXX-source-check.json"},
    {"sourceStoryboardPattern", "视频分析/分析结果/原片分镜/source_shot_EPXX.json",
     "video-analysis/results/source-storyboards/source-shot-EPXX.json"},
    {"groupingPattern", "视频片段/分组方案/EPXX 视频分组方案.json",
     "video-clips/grouping-plans/EPXX-grouping-plan.json"},
    {"groupingConfirmationPath", "视频片段/分组方案/分组确认记录.json",
     "video-clips/grouping-plans/grouping-confirmation.json"},
    {"videoPromptsPattern", "视频片段/视频提示词/EPXX 视频提示词.json",
     "video-clips/video-prompts/EPXX-video-prompts.json"},
    {"episodeVideoDirPattern", "视频片段/视频/EPXX", "video-clips/videos/EPXX"},
    {"groupStoryboardPattern", "视频片段/故事板/EPXX/GROUPXX.png", "video-clips/storyboards/EPXX/GROUPXX.png"},
    {"supplementOutputPattern", "补镜头/EPXX/GROUPXX_补镜头NN.mp4", "pickup-shots/EPXX/GROUPXX-pickup-NN.mp4"},
    {"finalVideoPattern", "合成/EPXX/EPXX.mp4", "final/EPXX/EPXX.mp4"},
    {"subtitlePattern", "合成/字幕/EPXX.srt", "final/subtitles/EPXX.srt"},
    {"assemblyRecordPattern", "合成/EPXX/EPXX_合成记录.json", "final/EPXX/EPXX-assembly-record.json"},
    {"characterTurnaroundPattern", "目标资产/角色/三视图/{name}_多视图.png",
     "target-assets/characters/turnarounds/{name}-turnaround.png"},
}};

// The members the application owns, brought to their current values;
// whether anything changed.
bool reconcile(Json& doc, const std::optional<std::string>& project_name, bool created_by_app, bool english) {
  // The user may rename the project in the manifest: its name is only
  // filled in when missing.
  const Json head = contracts::manifest_head(contracts::kRedrawWorkflow, project_name, english);
  // Each step is joined with |= because it runs its right side even when the flag is already true.
  // Written as `changed || ...`, the first change would skip the remaining members.
  bool changed = false;
  for (const auto& [key, value] : head.items())
    changed |= key == "projectName" ? fill_missing_json_member(doc, key, value) : merge_json_member(doc, key, value);
  // Paths and rules already in the manifest are kept, even when `english` differs from the layout
  // they were written for. The argument matters only for members that are still missing.
  changed |= fill_missing_json_member(doc, "paths", projects::redraw_project_paths(english));
  changed |= fill_missing_json_member(doc, "pathRules", redraw_path_rules(english));

  // The iterator points into `doc`, so the merged contract is finished as a value of its own
  // before the member is written back. `stored` must not be used after that write.
  auto stored = doc.find("scriptContract");
  Json merged =
      merge_redraw_script_contract(stored == doc.end() ? nullptr : &*stored, contracts::redraw_script_contract());
  changed |= merge_json_member(doc, "scriptContract", std::move(merged));
  changed |= fill_missing_json_member(doc, "visibleFolders", contracts::redraw_visible_folders(english));
  changed |= fill_missing_json_member(doc, "compatibilityFolders", contracts::redraw_compatibility_folders());
  // For other projects this step neither adds the marker nor removes one that is there.
  if (created_by_app) changed |= merge_json_member(doc, "redrawExecutionModeOnboardingVersion", 1);
  return changed;
}

}  // namespace

Json redraw_path_rules(bool english) {
  Json rules = Json::object();
  // For the key finalVideoPattern this gives "final/EPXX/EPXX.mp4" in the English layout and
  // "合成/EPXX/EPXX.mp4" in the Chinese one.
  for (const RuleRow& row : kRedrawRules) rules[std::string(row.key)] = english ? row.english : row.chinese;
  return rules;
}

Status write_redraw_project_manifest(const fs::path& root, const std::optional<std::string>& project_name,
                                     bool created_by_app, bool english) {
  constexpr std::string_view kManifest = ".mirevak/project_manifest.json";
  // The joined path itself is not used. Only a refusal counts, and it ends the call before the
  // manifest is read.
  MV_TRY(base::checked_join_for_reading(root, kManifest));
  // Named as the user knows it: its place in the project.
  const std::string shown(kManifest);
  // Only an empty optional means there is no manifest yet. A read error returns here, so a file
  // that exists but cannot be read is not taken for a missing one and started afresh.
  const auto text = MV_TRY(read_project_document(root, kManifest));
  const bool exists = text.has_value();
  Json doc = Json::object();
  if (exists) {
    // Text that does not parse, or whose root is not an object, returns an error with the file
    // left as it was. Without the object test, the member lookups in reconcile would run on an
    // array or a plain value.
    doc = MV_TRY(parse_document(*text, shown));
    if (!doc.is_object()) return fail(AppError::config(shown + " " + std::string(kMustBeJsonObjectText)));
  }
  const bool changed = reconcile(doc, project_name, created_by_app, english);
  if (exists && !changed) return {};
  return write_json_document(root, kManifest, doc);
}

}  // namespace mirevak::workflows

/*
 * Turns constant tables of project locations into JSON objects that map a key to a path. A table
 * of rows shared by both layouts is paired with one holding a Chinese and an English path for each
 * key, and one template merges a pair after choosing the column. Three builders differ only in the
 * pair they name, while a fourth takes its rows from the caller. A separate parser turns a
 * language tag into a layout, or into nothing when the tag fits neither. Nothing here touches the
 * disk, and no state is kept between calls.
 */
#include "projects/path_tables.h"

#include <array>

#include "base/text.h"

namespace mirevak::projects {

namespace {

// A row whose path does not depend on the layout. Rows are filled by position, so the key must
// stay first; the views point at string literals, which live as long as the program.
struct FixedRow {
  std::string_view key, path;
};
// One key with its path in each layout. The rows are filled by position and all three fields have
// the same type, so swapping the last two fields would still compile and silently exchange the
// layouts. A row with its last value left out is also valid C++ and would carry an empty English
// path.
struct LayoutRow {
  std::string_view key, chinese, english;
};

// Drama paths that are the same in both layouts.
constexpr std::array<FixedRow, 23> kFixedDramaPaths = {{
    {"uploads", ".mirevak/uploads"},
    {"uploadIndex", ".mirevak/uploads/index.json"},
    {"agentContext", ".mirevak/agent_context.md"},
    {"projectManifest", ".mirevak/project_manifest.json"},
    {"internalLogs", ".mirevak/logs"},
    {"internalDb", ".mirevak/db"},
    {"internalRuns", ".mirevak/runs"},
    {"internalCache", ".mirevak/cache"},
    {"internalTmp", ".mirevak/tmp"},
    {"legacyCharacterVoiceMapping", "assets/script/character_voice_mapping.json"},
    {"legacyScenes", "assets/scenes"},
    {"legacyProps", "assets/prop"},
    {"visualStyleGallery", "mirevak-output/drama-gen/visual-style-gallery"},
    {"visualStyleGalleryHtml", "mirevak-output/drama-gen/visual-style-gallery/visual-style-gallery.html"},
    {"visualStyleGalleryData", "mirevak-output/drama-gen/visual-style-gallery/styles.json"},
    {"freeVideoRefs", ".mirevak/runs/free_video_refs"},
    {"supplementRefs", ".mirevak/runs/supplement_refs"},
    {"internalSceneGroups", ".mirevak/runs/scene_groups"},
    {"internalVideoGroups", ".mirevak/runs/video_groups"},
    {"videoIndex", ".mirevak/runs/video_index.json"},
    {"videoFailureIndex", ".mirevak/runs/video_failure_index.json"},
    {"videoLastFrameIndex", ".mirevak/runs/video_last_frame_index.json"},
    {"videoLastFrames", ".mirevak/runs/last_frames"},
}};

// Drama paths of the visible folders: Chinese, English.
constexpr std::array<LayoutRow, 34> kDramaLayoutPaths = {{
    {"assets", "资产", "assets"},
    {"sourceScripts", "剧本/原剧本", "screenplay/source"},
    {"scriptParts", "剧本", "screenplay"},
    {"characterDefinitions", "资产/角色/角色定义.json", "assets/characters/character-definitions.json"},
    {"sceneDefinitions", "资产/场景/场景定义.json", "assets/scenes/scene-definitions.json"},
    {"propDefinitions", "资产/道具/道具定义.json", "assets/props/prop-definitions.json"},
    {"ignoredAssets", "资产/已忽略资产.json", "assets/ignored-assets.json"},
    {"storyboardParts", "分镜", "storyboards"},
    {"storyboardAssetChangeReport", "分镜/新增资产与换装报告.md", "storyboards/new-assets-and-wardrobe-report.md"},
    {"characters", "资产/角色", "assets/characters"},
    {"characterTurnarounds", "资产/角色/多视图", "assets/characters/turnarounds"},
    {"characterReferenceVideos", "资产/角色/视频参考", "assets/characters/reference-videos"},
    {"characterVoices", "资产/角色/音色", "assets/characters/voices"},
    {"characterVoiceMapping", "资产/角色/音色/character_voice_mapping.json",
     "assets/characters/voices/character_voice_mapping.json"},
    {"characterMainImageConfirmations", "资产/角色/角色主图确认记录.json",
     "assets/characters/character-main-image-confirmations.json"},
    {"characterVoicePlan", "资产/角色/角色音色方案.md", "assets/characters/character-voice-plan.md"},
    {"narratorVoices", "资产/旁白/音色", "assets/narrator/voices"},
    {"narratorVoiceMapping", "资产/旁白/音色/narrator_voice_mapping.json",
     "assets/narrator/voices/narrator_voice_mapping.json"},
    {"scenes", "资产/场景", "assets/scenes"},
    {"props", "资产/道具", "assets/props"},
    {"wardrobe", "资产/换装", "assets/wardrobe"},
    {"storyboardAssetImages", "资产/场景", "assets/scenes"},
    {"audios", "合成/音频", "final/audio"},
    {"referenceVideos", "自由生成/参考视频", "free-generation/reference-videos"},
    {"freeGeneration", "自由生成", "free-generation"},
    {"sceneGroups", "视频片段/分组方案", "video-clips/grouping-plans"},
    {"videoGroupPrompts", "视频片段/视频提示词", "video-clips/video-prompts"},
    {"videoGroupConfirmation", "视频片段/分组方案/分组确认记录.json",
     "video-clips/grouping-plans/grouping-confirmation.json"},
    {"generatedVideos", "视频片段/视频", "video-clips/videos"},
    {"videoHistory", "视频片段/视频/history", "video-clips/videos/history"},
    {"supplements", "补镜头", "pickup-shots"},
    {"mergedVideos", "合成", "final"},
    {"subtitles", "合成/字幕", "final/subtitles"},
    {"covers", "合成/封面", "final/covers"},
}};

// Drama path rules that are the same in both layouts.
constexpr std::array<FixedRow, 12> kFixedDramaRules = {{
    {"scriptPartPattern", "EPNN.txt"},
    {"storyboardPartPattern", "storyboard-EPXX.json"},
    {"legacyCharacterVoiceMappingPath", "assets/script/character_voice_mapping.json"},
    {"internalSceneGroupPattern", ".mirevak/runs/scene_groups/video_group_partNN.json"},
    {"internalVideoGroupPromptPattern", ".mirevak/runs/video_groups/video_group_prompt_partNN.json"},
    {"internalVideoGroupConfirmationPath", ".mirevak/runs/video_group_confirmation.json"},
    {"supplementTaskStatusPattern", ".mirevak/runs/supplement_refs/EPXX/scene_group_supplement_tasks.json"},
    {"supplementRequestPattern", ".mirevak/runs/supplement_refs/EPXX/scene_group_supplement_requests.json"},
    {"supplementReferenceSelectionPattern",
     ".mirevak/runs/supplement_refs/EPXX/scene_group_supplement_references.json"},
    {"supplementPromptOverridePattern", ".mirevak/runs/supplement_refs/EPXX/scene_group_supplement_prompts.json"},
    {"coverPattern", "cover_YYYYMMDD_HHMMSS.png"},
    {"visualStyleGalleryPattern",
     "mirevak-output/drama-gen/visual-style-gallery/{visual-style-gallery.html,styles.json}"},
}};

// Drama path rules of the visible folders: Chinese, English.
constexpr std::array<LayoutRow, 28> kDramaLayoutRules = {{
    {"sourceScreenplayFileName", "原剧本.txt", "source-screenplay.txt"},
    {"characterDefinitionPath", "资产/角色/角色定义.json", "assets/characters/character-definitions.json"},
    {"sceneDefinitionPath", "资产/场景/场景定义.json", "assets/scenes/scene-definitions.json"},
    {"propDefinitionPath", "资产/道具/道具定义.json", "assets/props/prop-definitions.json"},
    {"ignoredAssetsPath", "资产/已忽略资产.json", "assets/ignored-assets.json"},
    {"characterMainImageConfirmationPath", "资产/角色/角色主图确认记录.json",
     "assets/characters/character-main-image-confirmations.json"},
    {"characterVoicePlanPath", "资产/角色/角色音色方案.md", "assets/characters/character-voice-plan.md"},
    {"storyboardAssetChangeReportPath", "分镜/新增资产与换装报告.md", "storyboards/new-assets-and-wardrobe-report.md"},
    {"wardrobePartPattern", "资产/换装/EPXX_换装.json", "assets/wardrobe/EPXX-wardrobe.json"},
    {"characterVoiceMappingPath", "资产/角色/音色/character_voice_mapping.json",
     "assets/characters/voices/character_voice_mapping.json"},
    {"narratorVoiceMappingPath", "资产/旁白/音色/narrator_voice_mapping.json",
     "assets/narrator/voices/narrator_voice_mapping.json"},
    {"sceneGroupPattern", "视频片段/分组方案/EPXX 视频分组方案.json",
     "video-clips/grouping-plans/EPXX-video-grouping-plan.json"},
    {"videoGroupPromptPattern", "视频片段/视频提示词/EPXX 视频提示词.json",
     "video-clips/video-prompts/EPXX-video-prompts.json"},
    {"videoGroupConfirmationPath", "视频片段/分组方案/分组确认记录.json",
     "video-clips/grouping-plans/grouping-confirmation.json"},
    {"storyboardAssetImagePattern", "资产/场景/EPXX/SCXX/*", "assets/scenes/EPXX/SCXX/*"},
    {"videoGroupOutputPattern", "视频片段/视频/EPXX/GROUPXX_seconds.mp4",
     "video-clips/videos/EPXX/GROUPXX_seconds.mp4"},
    {"videoGroupHistoryPattern", "视频片段/视频/history/EPXX_GROUPY_vN.mp4",
     "video-clips/videos/history/EPXX_GROUPY_vN.mp4"},
    {"videoGenerationStatusPattern", "视频片段/视频/EPXX/EPXX_ATTEMPT_生成状态.md",
     "video-clips/videos/EPXX/EPXX-ATTEMPT-generation-status.md"},
    {"supplementOutputPattern", "补镜头/EPXX/GROUPNN_补镜头MM.*", "pickup-shots/EPXX/GROUPNN-pickup-shotMM.*"},
    {"mergedVideoPattern", "合成/EPXX/EPXX.mp4", "final/EPXX/EPXX.mp4"},
    {"assemblyRecordPattern", "合成/EPXX/EPXX_合成记录.json", "final/EPXX/EPXX-assembly-record.json"},
    {"coverFilePattern", "合成/封面/{projectName}.png", "final/covers/{projectName}.png"},
    {"untitledCoverFilePattern", "合成/封面/{projectName}_无标题.png", "final/covers/{projectName}-untitled.png"},
    {"freeGenerationImagePattern", "自由生成/YYYY-MM-DD-HH/图片/*", "free-generation/YYYY-MM-DD-HH/images/*"},
    {"freeGenerationTextPattern", "自由生成/YYYY-MM-DD-HH/文本/*", "free-generation/YYYY-MM-DD-HH/text/*"},
    {"freeGenerationVideoPattern", "自由生成/YYYY-MM-DD-HH/视频/*", "free-generation/YYYY-MM-DD-HH/videos/*"},
    {"freeGenerationAudioPattern", "自由生成/YYYY-MM-DD-HH/音频/*", "free-generation/YYYY-MM-DD-HH/audio/*"},
    {"characterTurnaroundPattern", "资产/角色/多视图/{name}_多视图.png",
     "assets/characters/turnarounds/{name}-turnaround.png"},
}};

// Redraw paths that are the same in both layouts.
constexpr std::array<FixedRow, 3> kFixedRedrawPaths = {{
    {"projectManifest", ".mirevak/project_manifest.json"},
    {"internalRoot", ".mirevak/redraw"},
    {"groupVideoHistory", ".mirevak/redraw/history/video-groups"},
}};

// Redraw paths of the visible folders: Chinese, English.
constexpr std::array<LayoutRow, 32> kRedrawLayoutPaths = {{
    {"sourceVideos", "原视频", "source-videos"},
    {"sourceVideoSegments", "原视频/视频切片", "source-videos/video-segments"},
    {"sourceAudio", "原视频/音频", "source-videos/audio"},
    {"analysis", "视频分析", "video-analysis"},
    {"analysisProcess", "视频分析/分析过程", "video-analysis/process"},
    {"audioTranscripts", "视频分析/分析过程/音频识别", "video-analysis/process/audio-transcripts"},
    {"videoAnalysis", "视频分析/分析过程/视频分析", "video-analysis/process/video-understanding"},
    {"analysisResults", "视频分析/分析结果", "video-analysis/results"},
    {"sourceStoryboards", "视频分析/分析结果/原片分镜", "video-analysis/results/source-storyboards"},
    {"sourceAssets", "视频分析/分析结果/原片资产", "video-analysis/results/source-assets"},
    {"targetAssets", "目标资产", "target-assets"},
    {"targetCharacters", "目标资产/角色", "target-assets/characters"},
    {"targetCharacterImages", "目标资产/角色/图片", "target-assets/characters/images"},
    {"targetCharacterTurnarounds", "目标资产/角色/三视图", "target-assets/characters/turnarounds"},
    {"targetCharacterReferenceVideos", "目标资产/角色/视频参考", "target-assets/characters/reference-videos"},
    {"targetCharacterVoices", "目标资产/角色/音色", "target-assets/characters/voices"},
    {"targetScenes", "目标资产/场景", "target-assets/scenes"},
    {"targetSceneImages", "目标资产/场景/图片", "target-assets/scenes/images"},
    {"targetProps", "目标资产/道具", "target-assets/props"},
    {"targetPropImages", "目标资产/道具/图片", "target-assets/props/images"},
    {"targetWardrobe", "目标资产/换装", "target-assets/wardrobe"},
    {"targetSubtitles", "目标字幕", "target-subtitles"},
    {"targetStoryboards", "目标分镜", "target-storyboards"},
    {"videoSegments", "视频片段", "video-clips"},
    {"videoGroupPlans", "视频片段/分组方案", "video-clips/grouping-plans"},
    {"videoPrompts", "视频片段/视频提示词", "video-clips/video-prompts"},
    {"groupStoryboards", "视频片段/故事板", "video-clips/storyboards"},
    {"videoOutputs", "视频片段/视频", "video-clips/videos"},
    {"supplements", "补镜头", "pickup-shots"},
    {"finalOutputs", "合成", "final"},
    {"finalSubtitles", "合成/字幕", "final/subtitles"},
    {"finalAudio", "合成/音频", "final/audio"},
}};

// F and L are deduced from the arrays, so one function serves tables of different lengths, such as
// the 3 shared and 32 layout rows of redraw, which give 35 members. Each length is also written in
// the array's type: a row beyond it does not compile, while a number left too high pads the table
// with empty rows, which would add a member with an empty key. Change the number together with the
// rows.
template <std::size_t F, std::size_t L>
Json table_json(const std::array<FixedRow, F>& fixed, const std::array<LayoutRow, L>& layout, bool english) {
  Json object = Json::object();
  // No key stands in both tables of a pair, so the order of the two loops decides no value. Keep
  // it so when adding a row: a key present in both would be assigned twice, and the layout's path
  // would take the place of the shared one.
  for (const FixedRow& row : fixed) object[std::string(row.key)] = row.path;
  // The column is picked by the flag alone, with no fallback to the other language: "covers" gives
  // "final/covers" when english is true and "合成/封面" when it is false.
  for (const LayoutRow& row : layout) object[std::string(row.key)] = english ? row.english : row.chinese;
  return object;
}

}  // namespace

// Accepts a bare language code, or one followed by a hyphen and further subtags, whatever the
// outer white space and ASCII case. " ZH-Hant " becomes "zh-hant" and answers Chinese; "en-GB"
// becomes "en-gb" and answers English.
std::optional<PathLanguage> parse_path_language(std::string_view text) {
  const std::string t = base::ascii_lowercase(base::trim_unicode(text));
  // The hyphen is part of the prefix, so a text that merely begins with the same letters does not
  // match: "zh_CN" and "english" both fall through to the end.
  if (t == "zh" || t.starts_with("zh-")) return PathLanguage::Chinese;
  if (t == "en" || t.starts_with("en-")) return PathLanguage::English;
  // Blank text and other languages end here as no answer, which leaves the choice of a default
  // layout to the caller.
  return std::nullopt;
}

// Unlike the builders below, this has no layout to choose: the caller's rows already hold the
// final paths. A key repeated in the list is assigned again, so its later row wins, and an empty
// list gives an empty object.
Json paths_from_table(std::initializer_list<PathRow> rows) {
  Json object = Json::object();
  for (const PathRow& row : rows) object[std::string(row.key)] = row.path;
  return object;
}

// Yields 57 members, 23 shared and 34 by layout. Different keys can name one folder: "scenes" and
// "storyboardAssetImages" agree in both layouts, and in English "legacyScenes" is "assets/scenes"
// as well, so a path does not lead back to a single key. "legacyProps" is "assets/prop", one
// letter short of the English "props" folder.
Json drama_project_paths(bool english) { return table_json(kFixedDramaPaths, kDramaLayoutPaths, english); }
// Yields 40 members. Values are handed out as written: placeholders such as EPXX, {projectName} or
// * are not filled in here, and some values are bare file names, such as "EPNN.txt". Several
// locations are spelled out again in the path tables, for instance "characterDefinitionPath" here
// and "characterDefinitions" there, so a location that moves has to be changed in both.
Json drama_path_rules(bool english) { return table_json(kFixedDramaRules, kDramaLayoutRules, english); }
// Shares only some keys with the drama paths, even where the folder is the same: the English
// "video-clips/grouping-plans" is "videoGroupPlans" here and "sceneGroups" there. A key known from
// one object can therefore be absent from the other.
Json redraw_project_paths(bool english) { return table_json(kFixedRedrawPaths, kRedrawLayoutPaths, english); }

}  // namespace mirevak::projects

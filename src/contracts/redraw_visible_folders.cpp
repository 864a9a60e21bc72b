/*
 * Builds the redraw folder lists from one constant table whose rows carry both languages, so the
 * English and Chinese lists keep the same order. Both public functions walk that table and let
 * entry() turn a path and its meaning into a JSON object. They differ in one skipped row and one
 * replaced Chinese text. Nothing is cached; a call returns a new array.
 */
#include "contracts/redraw_visible_folders.h"

#include <array>
#include <string_view>

namespace mirevak::contracts {

namespace {

struct Folder {
  std::string_view en_path, en_meaning, zh_path, zh_meaning;
};

// Row order is output order. The size is written out: a ninth row fails to compile, while a
// removed row would leave an empty one at the end unless the 8 is lowered too.
constexpr std::array<Folder, 8> kFolders{{
    {"source-videos", "Original series videos plus per-episode video segments and extracted audio.", "原视频",
     "用户提供的原始系列视频，以及按集拆分的视频切片和音频。"},
    {"video-analysis", "Audio transcripts, video understanding, source storyboards, and source assets.", "视频分析",
     "音频识别、视频分析等分析过程，以及原片分镜和原片资产等分析结果。"},
    {"target-assets", "Characters, scenes, props, wardrobe, voices, and reference media for the target version.",
     "目标资产", "目标语言或地区版本使用的场景、角色、换装、道具和角色参考素材。"},
    {"target-subtitles", "Client-supplied, episode-confirmed subtitle sources such as target-subtitles-EP01.srt.",
     "目标字幕", "甲方提供并按用户确认 EP 归档的台词事实源；使用 目标字幕_EP01.srt、目标字幕_EP02.srt 等文件名。"},
    {"target-storyboards",
     "Canonical target storyboards such as storyboard-EP01.json; source-check variants are review candidates only.",
     "目标分镜",
     "目标分镜事实源；使用 storyboard-EP01.json、storyboard-EP02.json 等用户可理解的文件名；"
     "storyboard-EPXX_根据原片自检版.json 仅为待确认候选。"},
    {"video-clips", "Grouping plans, video prompts, group storyboards, and generated episode clips.", "视频片段",
     "分组方案、视频提示词和按 EP 保存的生成视频片段。"},
    // Only in the agent's context.
    {"pickup-shots", "Pickup, regeneration, and local repair shots grouped by episode.", "补镜头",
     "按 EP 保存的补拍、重生成和局部修复镜头。"},
    {"final", "Completed episodes, subtitles, audio, and assembly records.", "合成",
     "最终分集合成视频及实际生成的装配素材。"},
}};

constexpr std::string_view kContextStoryboardsZh =
    "目标分镜事实源；使用 storyboard-EP01.json、storyboard-EP02.json 等用户可理解的文件名。";

Json entry(std::string_view path, std::string_view meaning) {
  Json e = Json::object();
  e["path"] = path;
  e["meaning"] = meaning;
  return e;
}

}  // namespace

Json redraw_visible_folders(bool english) {
  Json list = Json::array();
  for (const Folder& f : kFolders) {
    // Rows are matched by English path in both languages, so a rename in the table must be
    // repeated here, or this list grows from seven entries to eight.
    if (f.en_path == "pickup-shots") continue;
    list.push_back(english ? entry(f.en_path, f.en_meaning) : entry(f.zh_path, f.zh_meaning));
  }
  return list;
}

Json redraw_context_visible_folders(bool english) {
  Json list = Json::array();
  for (const Folder& f : kFolders) {
    // English keeps the table's own text for this row too.
    const bool storyboards_zh = !english && f.en_path == "target-storyboards";
    list.push_back(english ? entry(f.en_path, f.en_meaning)
                           : entry(f.zh_path, storyboards_zh ? kContextStoryboardsZh : f.zh_meaning));
  }
  return list;
}

}  // namespace mirevak::contracts

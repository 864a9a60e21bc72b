/*
 * Checks the visible folder lists of a redraw project in their English (true) and Chinese (false)
 * forms. The manifest list has seven folders; the context list adds one for pickup shots, and in
 * Chinese it also words one meaning differently.
 */
#include "contracts/redraw_visible_folders.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mirevak::contracts {
namespace {

// Collects the "path" of each entry in list order, so the comparisons below cover order as well as
// names.
std::vector<std::string> paths(const Json& list) {
  std::vector<std::string> out;
  for (const Json& e : list) out.push_back(e["path"]);
  return out;
}

TEST(RedrawVisibleFolders, PathsInOrderPerLanguage) {
  EXPECT_EQ(paths(redraw_visible_folders(true)),
            (std::vector<std::string>{"source-videos", "video-analysis", "target-assets", "target-subtitles",
                                      "target-storyboards", "video-clips", "final"}));
  EXPECT_EQ(paths(redraw_visible_folders(false)),
            (std::vector<std::string>{"原视频", "视频分析", "目标资产", "目标字幕", "目标分镜", "视频片段", "合成"}));
  EXPECT_EQ(paths(redraw_context_visible_folders(true)),
            (std::vector<std::string>{"source-videos", "video-analysis", "target-assets", "target-subtitles",
                                      "target-storyboards", "video-clips", "pickup-shots", "final"}));
  EXPECT_EQ(paths(redraw_context_visible_folders(false)),
            (std::vector<std::string>{"原视频", "视频分析", "目标资产", "目标字幕", "目标分镜", "视频片段", "补镜头",
                                      "合成"}));
}

TEST(RedrawVisibleFolders, ContextFormDiffersOnlyWherePromised) {
  for (bool english : {true, false}) {
    const Json manifest = redraw_visible_folders(english);
    Json context = redraw_context_visible_folders(english);
    // Requires "path" to be the first member of each entry, which a lookup by name would not show.
    for (const Json& e : context) EXPECT_EQ(json::dump_compact(e).rfind("{\"path\":", 0), 0u);
    // Index 6 is the pickup folder, between the video clips and the final folder. Without it both
    // lists line up index by index.
    context.erase(context.begin() + 6);
    if (english) {
      EXPECT_EQ(context, manifest);
    } else {
      EXPECT_EQ(context[4]["meaning"],
                "目标分镜事实源；使用 storyboard-EP01.json、storyboard-EP02.json 等用户可理解的文件名。");
      // Levels the one permitted difference, so the comparison that follows fails on any other.
      context[4]["meaning"] = manifest[4]["meaning"];
      EXPECT_EQ(context, manifest);
    }
  }
  EXPECT_EQ(redraw_visible_folders(false)[3]["meaning"],
            "甲方提供并按用户确认 EP 归档的台词事实源；使用 目标字幕_EP01.srt、目标字幕_EP02.srt 等文件名。");
}

}  // namespace
}  // namespace mirevak::contracts

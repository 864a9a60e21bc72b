/*
 * Checks which paths media_file_to_grant accepts for a scope of project folders, a recordings
 * folder and a configuration folder, using one temporary tree with a file or link for nearly every
 * case. A refusal is told apart by its text, so the cases also pin which check answers first.
 */
#include "projects/asset_grant.h"

#include <gtest/gtest.h>

#include "project_test_support.h"

namespace mirevak::projects {
namespace {

namespace fs = std::filesystem;
using namespace testing;

TEST(MediaGrant, OnlyMediaFilesOfProjectsAndRecordings) {
  TempDir tmp;
  write_file(tmp / "proj/clip.mp4", "v");
  write_file(tmp / "proj/notes.txt", "t");
  write_file(tmp / "videos/rec.mp4", "v");
  write_file(tmp / "config/shot.png", "p");
  write_file(tmp / "elsewhere/a.png", "p");
  fs::create_symlink(tmp / "config/shot.png", tmp / "proj/linked.png");
  // The folder "gone" is not created: a listed project that is missing must not stop grants from
  // the others.
  const MediaGrantScope scope{{tmp / "proj", tmp / "gone"}, tmp / "videos", tmp / "config"};

  // Spaces around the path are trimmed before it is checked.
  EXPECT_EQ(must(media_file_to_grant("  " + (tmp / "proj/clip.mp4").string() + " ", scope)), tmp / "proj/clip.mp4");
  EXPECT_EQ(must(media_file_to_grant((tmp / "videos/rec.mp4").string(), scope)), tmp / "videos/rec.mp4");
  EXPECT_EQ(error_text(media_file_to_grant("   ", scope)), "文件路径不能为空");
  const std::string refused = "授权本地媒体文件失败: ";
  EXPECT_EQ(error_text(media_file_to_grant((tmp / "proj/notes.txt").string(), scope)), refused + "不是媒体文件");
  // A folder has no media extension either, so this text shows that the file check comes before
  // the media check.
  EXPECT_EQ(error_text(media_file_to_grant((tmp / "proj").string(), scope)), refused + "路径不是文件");
  EXPECT_EQ(error_text(media_file_to_grant((tmp / "elsewhere/a.png").string(), scope)),
            refused + "文件不在项目目录或录屏目录内");
  // A link in a project that leads into the configuration directory.
  EXPECT_EQ(error_text(media_file_to_grant((tmp / "proj/linked.png").string(), scope)),
            refused + "不能授权配置目录中的文件");
  EXPECT_TRUE(
      error_text(media_file_to_grant((tmp / "proj/none.mp4").string(), scope)).starts_with(refused + "IO 错误"));
}

}  // namespace
}  // namespace mirevak::projects

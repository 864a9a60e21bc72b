/*
 * Checks that migrate_redraw_legacy_folders moves the contents of old project folders into the
 * current ones without replacing what is there. Whatever collides stays in its old place, and a
 * link is moved as a link. Files are planted below root_, the migration runs, and a second run
 * checks that a repeat is harmless.
 */
#include "workflows/redraw_migration.h"

#include <gtest/gtest.h>

#include "workflows/workflow_test_support.h"

namespace mirevak::workflows {
namespace {

namespace fs = std::filesystem;
using test::ProjectDir;

TEST_F(ProjectDir, LegacyFoldersMergeWithoutReplacingAnything) {
  put("原片/a.mp4", "old a");
  // 原片 is merged first, so its a.mp4 takes the name and this one has to stay behind.
  put("源视频/a.mp4", "other a");
  put("源视频/b.mp4", "b");
  put("分析过程/log.txt", "log");
  put("转绘后内容/目标资产/资产/角色/x.png", "x");
  put("转绘后内容/目标分镜/s.json", "s");
  // A file where a folder is expected is left alone, which also keeps its parent folder.
  put("转绘后内容/合成", "a file where a folder was");
  fs::create_directories(root_ / "合成");
  ASSERT_TRUE(migrate_redraw_legacy_folders(root_));

  EXPECT_EQ(get("原视频/a.mp4"), "old a");
  EXPECT_EQ(get("原视频/b.mp4"), "b");
  EXPECT_FALSE(has("原片"));
  EXPECT_EQ(get("源视频/a.mp4"), "other a");
  EXPECT_EQ(get("视频分析/分析过程/log.txt"), "log");
  EXPECT_FALSE(has("分析过程"));
  // The inner 资产 level is removed on the way: 资产/角色/x.png ends up as 角色/x.png.
  EXPECT_EQ(get("目标资产/角色/x.png"), "x");
  EXPECT_FALSE(has("目标资产/资产"));
  EXPECT_EQ(get("目标分镜/s.json"), "s");
  EXPECT_EQ(get("转绘后内容/合成"), "a file where a folder was");
  EXPECT_TRUE(fs::is_directory(root_ / "转绘后内容"));

  // A second run changes nothing.
  ASSERT_TRUE(migrate_redraw_legacy_folders(root_));
  EXPECT_EQ(get("源视频/a.mp4"), "other a");
  EXPECT_EQ(get("原视频/a.mp4"), "old a");
}

TEST_F(ProjectDir, FlatteningKeepsCollisionsAndLinksAreMovedNotFollowed) {
  put("目标资产/y.png", "kept");
  put("目标资产/资产/y.png", "collides");
  put("目标资产/资产/z.png", "z");
  // Lies beside root_, so the test removes it itself at the end.
  const fs::path outside = root_.parent_path() / (root_.filename().string() + "-outside");
  fs::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "s";
  fs::create_directories(root_ / "原片");
  fs::create_symlink(outside, root_ / "原片" / "linked");
  ASSERT_TRUE(migrate_redraw_legacy_folders(root_));

  EXPECT_EQ(get("目标资产/y.png"), "kept");
  EXPECT_EQ(get("目标资产/资产/y.png"), "collides");
  EXPECT_EQ(get("目标资产/z.png"), "z");
  EXPECT_TRUE(fs::is_symlink(root_ / "原视频" / "linked"));
  EXPECT_TRUE(fs::exists(outside / "secret.txt"));

  // A link standing at the nested folder is not emptied into the project.
  fs::remove_all(root_ / "目标资产" / "资产");
  fs::create_symlink(outside, root_ / "目标资产" / "资产");
  ASSERT_TRUE(migrate_redraw_legacy_folders(root_));
  EXPECT_TRUE(fs::exists(outside / "secret.txt"));
  EXPECT_FALSE(has("目标资产/secret.txt"));
  fs::remove_all(outside);
}

}  // namespace
}  // namespace mirevak::workflows

/*
 * Checks which path the open commands hand back for a stored project: the folder commands answer
 * with the project root or the folder holding a file, while the file command accepts files alone.
 */
#include "projects/project_commands.h"

#include <gtest/gtest.h>

#include "project_test_support.h"
#include "store/projects.h"

namespace mirevak::projects {
namespace {

namespace fs = std::filesystem;
using namespace testing;

TEST(ProjectCommands, WhatTheOpenCommandsOpen) {
  TempDir home;
  ServicesFixture f(home.path());
  const fs::path root = home / "p";
  write_file(root / "a/b.txt", "x");
  const std::string id = must(store::insert_project(f.database, "P", root.string(), false, {}, {})).id;

  EXPECT_EQ(must(workspace_folder_to_open(f.services, id, std::nullopt)), root);
  // A blank path counts as no path, so it opens the root too.
  EXPECT_EQ(must(workspace_folder_to_open(f.services, id, std::string("   "))), root);
  EXPECT_EQ(must(workspace_folder_to_open(f.services, id, std::string("a/b.txt"))), root / "a");
  EXPECT_EQ(must(workspace_folder_to_open(f.services, id, std::string("a"))), root / "a");
  EXPECT_EQ(must(workspace_file_to_open(f.services, id, "a/b.txt")), root / "a/b.txt");
  // The folder "a" exists, so this is refused for its kind and not as missing.
  EXPECT_EQ(error_text(workspace_file_to_open(f.services, id, "a")), "无效输入: 路径不是文件");
  EXPECT_EQ(must(workspace_path_folder_to_open(f.services, id, "a/b.txt")), root / "a");
  // "../p" leads back to the root itself and is still refused, because a step above the root is
  // enough.
  EXPECT_EQ(error_text(workspace_path_folder_to_open(f.services, id, "../p")), "无效输入: 路径必须位于项目目录内");
  EXPECT_EQ(error_text(workspace_file_to_open(f.services, id, "none")),
            "IO 错误: " + (root / "none").string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(error_text(workspace_file_to_open(f.services, "project-x", "a")), "无效输入: 项目不存在");
}

}  // namespace
}  // namespace mirevak::projects

/*
 * Checks two views of a project's files: the listing of one folder and the bounded index of the
 * whole tree. The listing resolves the requested path inside the project, leaves out certain
 * generated folders and sorts folders before files. The index walks folders in the order of their
 * priority class, so that important ones are reached before the entry limit is used up, and sorts
 * the result by path at the end. Both return entries whose paths are relative to the project root.
 */
#include "projects/workspace_listing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "project_test_support.h"

namespace mirevak::projects {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Keeps the order of the entries, so comparing the result also checks the sorting.
std::vector<std::string> names_of(const std::vector<WorkspaceEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

std::vector<std::string> paths_of(const std::vector<WorkspaceEntry>& entries) {
  std::vector<std::string> paths;
  for (const auto& e : entries) paths.push_back(e.path);
  return paths;
}

// Folders named "node_modules" and "target" are left out, but a plain file called "build" is
// listed, so the skipping applies to folders alone.
TEST(WorkspaceListing, OneFolderFoldersFirstThenByLowerCasedName) {
  TempDir tmp;
  const fs::path root = tmp / "p";
  write_file(root / "sub/b.txt", "bb");
  write_file(root / "sub/A.txt", "a");
  fs::create_directories(root / "sub/zeta");
  fs::create_directories(root / "sub/Beta");
  fs::create_directories(root / "sub/node_modules/x");
  fs::create_directories(root / "sub/target");
  write_file(root / "sub/build", "a file named like a skipped folder");
  fs::create_symlink(root / "sub/zeta", root / "sub/link");

  // Outer blanks and slashes of either kind are removed, so the three spellings give the same
  // listing with the same relative paths.
  for (const char* path : {"sub", "\\sub\\", " /sub/ "}) {
    const auto entries = must(list_workspace_entries(root, std::string(path)));
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"Beta", "zeta", "A.txt", "b.txt", "build", "link"})) << path;
    EXPECT_EQ(entries[0].path, "sub/Beta");
    EXPECT_TRUE(entries[0].isDir);
    EXPECT_FALSE(entries[0].size);
    // Entry 3 is "b.txt" with its two bytes; folders carry no size.
    EXPECT_EQ(entries[3].size, 2u);
    EXPECT_FALSE(entries[5].isDir);  // a link to a folder is no folder
  }
  const Json written = records::to_json(must(list_workspace_entries(root, std::string("sub")))[0]);
  EXPECT_EQ(written.size(), 5u);  // no thumbnail member
  // The missing size of a folder is written as null, whereas a missing thumbnail is left out of
  // the object.
  EXPECT_TRUE(written["size"].is_null());
  EXPECT_EQ(names_of(must(list_workspace_entries(root, std::nullopt))), std::vector<std::string>{"sub"});
}

// A missing uploads folder is listed as empty, in any case and slash style and also for paths
// below it. Other missing folders are reported as errors.
TEST(WorkspaceListing, RefusalsAndTheMissingUploadsFolder) {
  TempDir tmp;
  const fs::path root = tmp / "p";
  write_file(root / "file.txt", "x");
  write_file(tmp / "outside/secret.txt", "s");
  fs::create_symlink(tmp / "outside", root / "escape");

  for (const char* path : {".mirevak/uploads", ".MIREVAK\\Uploads\\", ".mirevak/uploads/img"})
    EXPECT_TRUE(must(list_workspace_entries(root, std::string(path))).empty()) << path;
  EXPECT_EQ(error_text(list_workspace_entries(root, std::string("file.txt"))), "无效输入: 路径不是目录");
  EXPECT_EQ(error_text(list_workspace_entries(root, std::string("素材"))),
            "IO 错误: " + (root / "素材").string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(error_text(list_workspace_entries(root, std::string("../p"))), "无效输入: 路径必须位于项目目录内");
  // The text "escape" is harmless in itself; it is refused because the link behind it resolves
  // outside the project.
  EXPECT_EQ(error_text(list_workspace_entries(root, std::string("escape"))), "无效输入: 路径必须位于项目目录内");
}

TEST(WorkspaceListing, OlderRedrawFolderIsListedUnderItsOwnName) {
  TempDir tmp;
  write_file(tmp / "源视频/clip.mp4", "v");
  const auto entries = must(list_workspace_entries(tmp.path(), std::string("原视频")));
  // The entry carries the folder's real name, so its path can be used directly without the alias.
  EXPECT_EQ(paths_of(entries), std::vector<std::string>{"源视频/clip.mp4"});
}

// A lower number is visited earlier. Names are compared with their case, so "Assets" is an
// ordinary folder of class 3. A folder and its contents can differ: "视频片段/分组方案" is 3 but the JSON
// file in it is 1, and ".mirevak" is 4 although its project.json is 2.
TEST(WorkspaceListing, IndexPriorityClasses) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"assets", 0},
      {"assets/misc.txt", 3},
      {"assets/characters/a.png", 0},
      {"Assets", 3},
      {"资产/角色", 0},
      {"/资产/x", 0},
      {"资产\\x", 0},
      {"转绘后内容/目标资产/x", 0},
      {"视频片段/视频/a.mp4", 1},
      {"视频片段/其它/a.mp4", 3},
      {"视频片段/分组方案", 3},
      {"视频片段/分组方案/ep01.json", 1},
      {"视频片段", 1},
      {"剧本", 1},
      {".mirevak/project.json", 2},
      {".mirevak/capabilities.json", 4},
      {".mirevak", 4},
      {"notes", 3},
  };
  for (const auto& [path, priority] : cases) EXPECT_EQ(workspace_index_priority(path), priority) << path;
}

TEST(WorkspaceListing, IndexVisitsWorkflowFoldersFirstAndStopsAtTheLimits) {
  TempDir tmp;
  const fs::path root = tmp / "p";
  // More entries than the index holds, in a folder of the lowest class.
  for (int i = 0; i < 5100; ++i) write_file(root / "notes" / fmt::format("n{:04}.txt", i), "");
  write_file(root / "资产/角色/a.png", "");
  write_file(root / "剧本/ep01.txt", "");
  write_file(root / ".mirevak/project.json", "{}");
  const auto index = must(collect_workspace_index(root));
  ASSERT_EQ(index.size(), kWorkspaceIndexLimit);
  const auto paths = paths_of(index);
  // ".mirevak" and "notes" are listed because the root's own entries are recorded before any
  // subfolder is entered.
  for (const char* wanted : {"资产", "资产/角色", "资产/角色/a.png", "剧本/ep01.txt", ".mirevak", "notes"})
    EXPECT_NE(std::find(paths.begin(), paths.end(), wanted), paths.end()) << wanted;
  // ".mirevak" (class 4) is queued after "notes" (class 3), whose files fill the index first.
  EXPECT_EQ(std::find(paths.begin(), paths.end(), ".mirevak/project.json"), paths.end());
  // The final sort hides the visiting order; priority shows only in which entries made it into the
  // index.
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
}

// The limit is nine components. "a/2/3/4/5/6/7/8/9" has exactly nine and is listed, but its
// contents would have ten.
TEST(WorkspaceListing, IndexDepthLimit) {
  TempDir tmp;
  const fs::path root = tmp / "p";
  write_file(root / "1/2/3/4/5/6/7/8/nine.txt", "");   // nine components: indexed
  write_file(root / "a/2/3/4/5/6/7/8/9/ten.txt", "");  // ten: its folder is listed, not entered
  const auto paths = paths_of(must(collect_workspace_index(root)));
  EXPECT_NE(std::find(paths.begin(), paths.end(), "1/2/3/4/5/6/7/8/nine.txt"), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), "a/2/3/4/5/6/7/8/9"), paths.end());
  EXPECT_EQ(std::find(paths.begin(), paths.end(), "a/2/3/4/5/6/7/8/9/ten.txt"), paths.end());
}

TEST(WorkspaceListing, PathFolder) {
  TempDir tmp;
  const fs::path root = tmp / "p";
  write_file(root / "a/b.txt", "");
  EXPECT_EQ(must(workspace_path_folder(root, "a")), root / "a");
  // A file gives the folder that holds it, while a folder gives itself and an empty text the root.
  EXPECT_EQ(must(workspace_path_folder(root, "a/b.txt")), root / "a");
  EXPECT_EQ(must(workspace_path_folder(root, "")), root);
  EXPECT_EQ(error_text(workspace_path_folder(root, "../p")), "无效输入: 路径必须位于项目目录内");
}

}  // namespace
}  // namespace mirevak::projects

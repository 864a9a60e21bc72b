// A workspace move and what meets it afterwards: the next start of the
// program after a move cut off by a kill finishes the move before the page
// can list the projects, and the page saving the settings form it read
// before a move keeps the moved folder. Either way the setting, the
// projects and the folders agree.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/base64.h"
#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;

Json must(HeadlessProcess& process, const std::string& cmd, const Json& args = Json::object()) {
  Reply reply = process.request(cmd, args);
  EXPECT_TRUE(reply.ok) << cmd << ": " << reply.error;
  return reply.value;
}

TEST(WorkspaceMoveStartTest, MoveCutOffByAKillIsFinishedBeforeTheProjectsAreListed) {
  store::testing::TempDir home;
  const fs::path root = fs::canonical(home.path());
  const fs::path old_dir = root / "old";
  const fs::path new_dir = root / "new";
  std::string first, second;
  {
    HeadlessProcess process(root);
    must(process, "change_workspace_dir", {{"newPath", old_dir.string()}, {"migrateContents", false}});
    first = fs::path(must(process, "project_create_managed_workspace")["path"].get<std::string>()).filename();
    second = fs::path(must(process, "project_create_managed_workspace")["path"].get<std::string>()).filename();
    ASSERT_EQ(process.close_input_and_wait(), 0);
  }
  // What a kill after the first entry's rename leaves: that entry moved,
  // the second not, the rows and the setting at the old folder, and the
  // journal saying the second entry was next.
  fs::create_directories(new_dir);
  fs::rename(old_dir / first, new_dir / first);
  struct stat moved_to {};
  ASSERT_EQ(::stat(new_dir.c_str(), &moved_to), 0);
  const auto [a, b] = std::minmax(first, second);
  std::ofstream(root / "mirevakvorn" / "workspace_move.json") << Json{
      {"previousPath", old_dir.string()},
      {"nextPath", new_dir.string()},
      {"entries", Json::array({base::encode_base64(a), base::encode_base64(b)})},
      {"current", a == first ? 1 : 0},
      {"step", "rename"},
      {"nextFolderId", std::to_string(moved_to.st_dev) + ":" +
                           std::to_string(moved_to.st_ino)}}.dump();

  HeadlessProcess process(root);
  const Json projects = must(process, "project_list");
  ASSERT_EQ(projects.size(), 2u);
  for (const Json& project : projects) {
    const fs::path path = project["path"].get<std::string>();
    EXPECT_EQ(path.parent_path(), new_dir);
    EXPECT_TRUE(fs::is_directory(path)) << path;
  }
  EXPECT_EQ(must(process, "get_settings")["workspaceDir"], new_dir.string());
  EXPECT_TRUE(fs::is_empty(old_dir));
  EXPECT_FALSE(fs::exists(root / "mirevakvorn" / "workspace_move.json"));
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

TEST(WorkspaceMoveSettingsTest, ASaveOfTheRecordReadBeforeAMoveKeepsTheMovedFolder) {
  store::testing::TempDir home;
  const fs::path root = fs::canonical(home.path());
  const fs::path old_dir = root / "old";
  const fs::path new_dir = root / "new";
  HeadlessProcess process(root);
  must(process, "change_workspace_dir", {{"newPath", old_dir.string()}, {"migrateContents", false}});
  const std::string project =
      fs::path(must(process, "project_create_managed_workspace")["path"].get<std::string>()).filename();

  Json form = must(process, "get_settings");
  ASSERT_EQ(form["workspaceDir"], old_dir.string());
  const Json moved = must(process, "change_workspace_dir", {{"newPath", new_dir.string()}});
  EXPECT_EQ(moved["movedEntries"], 1);
  form["showInTray"] = false;
  must(process, "save_settings", {{"settings", form}});

  const Json now = must(process, "get_settings");
  EXPECT_EQ(now["workspaceDir"], new_dir.string());
  EXPECT_EQ(now["showInTray"], false);
  EXPECT_TRUE(fs::is_directory(new_dir / project));
  // The next move starts from where the projects are.
  const Json again = must(process, "change_workspace_dir", {{"newPath", (root / "third").string()}});
  EXPECT_EQ(again["previousPath"], new_dir.string());
  EXPECT_EQ(again["movedEntries"], 1);
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e

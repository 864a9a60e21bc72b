// Project documents that something else planted (a pipe, a huge file)
// through the running program: the commands answer with a clear error
// instead of waiting on the pipe or reading the whole file.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;

class HostileProjectFilesTest : public ::testing::Test {
 protected:
  store::testing::TempDir home;
  HeadlessProcess process{fs::canonical(home.path())};

  Json drama_project() {
    Reply made =
        process.request("project_create",
                        {{"name", "短剧"}, {"projectType", "drama-gen"}, {"workflowSkillPath", "drama-gen/SKILL.md"}});
    EXPECT_TRUE(made.ok) << made.error;
    Reply ensured = process.request("project_ensure_drama_workspace", {{"projectId", made.value["id"]}});
    EXPECT_TRUE(ensured.ok) << ensured.error;
    return made.value;
  }
};

TEST_F(HostileProjectFilesTest, PipeAtADocumentIsRefusedNotWaitedOn) {
  struct Case {
    std::string document, command;
  };
  const std::vector<Case> cases = {
      {".mirevak/capabilities.json", "project_ensure_drama_workspace"},
      {".mirevak/project_manifest.json", "project_ensure_drama_workspace"},
      {".mirevak/workbench.json", "project_reset_drama_workbench"},
  };
  for (const Case& c : cases) {
    const Json project = drama_project();
    const fs::path file = fs::path(project["path"].get<std::string>()) / c.document;
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << file;
    Reply reply = process.request(c.command, {{"projectId", project["id"]}});
    EXPECT_FALSE(reply.ok) << c.document;
    // A set-up names the document in the refusal table's words; a reset
    // says what the reader found.
    const bool refused = reply.error.find(c.document + ": 路径不是文件") != std::string::npos ||
                         reply.error.find("not a regular file") != std::string::npos;
    EXPECT_TRUE(refused) << c.document << ": " << reply.error;
  }
  // Nothing is left waiting: the store's commands answer.
  EXPECT_TRUE(process.request("project_list").ok);
}

// A document far larger than any the program writes is not read: a project
// whose ".mirevak/project.json" names its type in a huge file gets no type
// from it, and the listing answers.
TEST_F(HostileProjectFilesTest, OversizedDocumentIsNotRead) {
  const fs::path dir = fs::canonical(home.path()) / "huge";
  fs::create_directories(dir / ".mirevak");
  {
    std::ofstream out(dir / ".mirevak/project.json", std::ios::binary);
    out << R"({"projectType": "drama-localization-redraw", "padding": ")";
    out << std::string(std::size_t{40} << 20, 'x') << "\"}";
  }
  Reply added = process.request("project_add", {{"name", "Huge"}, {"path", dir.string()}});
  ASSERT_TRUE(added.ok) << added.error;
  Reply listed = process.request("project_list");
  ASSERT_TRUE(listed.ok) << listed.error;
  ASSERT_EQ(listed.value.size(), 1u);
  EXPECT_EQ(listed.value[0]["projectType"], nullptr);
}

}  // namespace
}  // namespace mirevak::e2e

// The drama and redraw workspace commands through the running program:
// projects created with a workflow get their workspace, and the workspace
// commands repair without rewriting what is current.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;

// Sends workspace commands to the program and checks both the JSON replies and the folders on
// disk. Each test gets a fresh fixture, so neither sees the other's projects. Redraw folders are
// expected right after creation, drama folders only after the ensure command, and a repeated
// ensure must report nothing created.
class WorkflowCommandsTest : public ::testing::Test {
 protected:
  store::testing::TempDir home;
  // Declared after home because members are built in order and destroyed in reverse: the folder
  // must exist for canonical to resolve it, and must outlast the process.
  HeadlessProcess process{fs::canonical(home.path())};

  // A refused command is recorded as a failure but does not stop the test, and the reply's value
  // is still returned. Expected refusals therefore call process.request directly.
  Json ok(const std::string& cmd, const Json& args = Json::object()) {
    Reply reply = process.request(cmd, args);
    EXPECT_TRUE(reply.ok) << cmd << " " << args << ": " << reply.error;
    return reply.value;
  }
};

TEST_F(WorkflowCommandsTest, RedrawProjectIsPreparedWhenCreatedAndRepairedOnRequest) {
  const Json project = ok("project_create", {{"name", "转绘"}, {"workflowSkillPath", "redraw/SKILL.md"}});
  // No projectType was sent, so the type has to come from the skill path.
  EXPECT_EQ(project["projectType"], "redraw");
  const fs::path dir = project["path"].get<std::string>();
  EXPECT_TRUE(fs::is_directory(dir / "视频分析/分析结果/原片资产"));
  EXPECT_TRUE(fs::exists(dir / ".mirevak/capabilities.json"));

  const Json first = ok("project_ensure_redraw_workspace", {{"projectId", project["id"]}});
  EXPECT_EQ(first["directories"].size(), 28u);
  EXPECT_EQ(first["createdDirectories"], Json::array());
  EXPECT_EQ(first["createdFiles"], Json::array());

  // Loading a redraw project already repairs it, so the command finds
  // nothing left to add.
  fs::remove(dir / ".mirevak/capabilities.json");
  fs::remove_all(dir / "合成");
  const Json repaired = ok("project_ensure_redraw_workspace", {{"projectId", project["id"]}});
  EXPECT_EQ(repaired["createdFiles"], Json::array());
  // The reply lists no created files, so only the disk shows that the removed folder and file came
  // back.
  EXPECT_TRUE(fs::is_directory(dir / "合成"));
  EXPECT_TRUE(fs::exists(dir / ".mirevak/capabilities.json"));
  EXPECT_EQ(process.request("project_ensure_redraw_workspace", {{"projectId", "project-none"}}).error,
            "无效输入: 项目不存在");
}

TEST_F(WorkflowCommandsTest, DramaProjectGetsItsWorkspaceFromTheCommand) {
  const Json project = ok("project_create", {{"name", "短剧"},
                                             {"projectType", "drama-gen"},
                                             {"workflowSkillPath", "drama-gen/SKILL.md"}});
  const fs::path dir = project["path"].get<std::string>();
  EXPECT_FALSE(fs::exists(dir / "剧本"));

  const Json result = ok("project_ensure_drama_workspace", {{"projectId", project["id"]}, {"projectName", "短剧"}});
  EXPECT_EQ(result["directories"].size(), 37u);
  // JSON arrays compare element by element, so the order of creation is checked too.
  EXPECT_EQ(result["createdFiles"],
            Json::array({".mirevak/project.json", ".mirevak/artifacts.json", ".mirevak/capabilities.json",
                         ".mirevak/workbench.json", ".mirevak/uploads/index.json", ".mirevak/agent_context.md"}));
  EXPECT_TRUE(fs::is_directory(dir / "合成/音频"));
  // Leaves out projectName, which must not make the command fail or rewrite anything.
  const Json again = ok("project_ensure_drama_workspace", {{"projectId", project["id"]}});
  EXPECT_EQ(again["createdDirectories"], Json::array());
  EXPECT_EQ(again["createdFiles"], Json::array());
}

}  // namespace
}  // namespace mirevak::e2e

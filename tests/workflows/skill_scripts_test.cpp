// Canvas actions and the workspace file saver run real Node processes: the
// stand-in scripts of tests/fixtures/skills print each outcome on demand.

#include <gtest/gtest.h>

#include "workflows/artifact_saver.h"
#include "workflows/canvas_actions.h"
#include "workflows/skill_scripts.h"
#include "workflows/workflow_test_support.h"

namespace mirevak::workflows {
namespace {

namespace fs = std::filesystem;
using test::ProjectDir;

const fs::path kResources = fs::path(MV_TEST_SOURCE_DIR) / "fixtures" / "skills";
const fs::path kNode = resolve_node_program(std::nullopt);

// A script that is not found makes value() fail, so a wrong fixture path stops the test here.
fs::path script(std::string_view relative) { return find_skill_script(kResources, relative, "missing").value(); }

TEST(SkillScripts, ScriptsAreOnlyTakenFromTheResourceFolder) {
  EXPECT_EQ(script(kRedrawCanvasScript), kResources / kRedrawCanvasScript);
  auto missing = find_skill_script(kResources, "agent-skills/none/x.mjs", "没有找到脚本。已检查：");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "没有找到脚本。已检查：\n" + (kResources / "agent-skills/none/x.mjs").string());
  // Without a resource folder no path was checked, so the heading is followed by an empty list.
  EXPECT_EQ(find_skill_script(std::nullopt, "a.mjs", "head").error().display(), "head\n");

  EXPECT_EQ(sanitized_action_name("a/b c.d"), "a-b-c-d");
  EXPECT_EQ(sanitized_action_name("move_node-2"), "move_node-2");
  // Replacement goes by character, not by byte: 生成 and the space give three dashes, although the
  // two characters take six bytes in UTF-8.
  EXPECT_EQ(sanitized_action_name("生成 x"), "---x");
  // A folder without a Node program falls back to the bare name.
  EXPECT_EQ(resolve_node_program(fs::path("/nowhere")), fs::path("node"));
}

TEST_F(ProjectDir, CanvasActionOutcomes) {
  const fs::path canvas = script(kRedrawCanvasScript);
  auto run = [&](const std::string& action) {
    return run_canvas_action_script(root_, canvas, action, Json{{"名", 1}}, kNode, {});
  };
  auto echoed = run("echo");
  ASSERT_TRUE(echoed) << echoed.error().display();
  EXPECT_TRUE(echoed->ok);
  EXPECT_EQ(echoed->scannedFiles, 3u);
  // The echo action packs what it saw into messageForAi, so the input, folder and file can be
  // checked from this side.
  const Json seen = json::parse(*echoed->messageForAi).value();
  EXPECT_EQ(seen["input"], Json::parse(R"({"action":"echo","payload":{"名":1}})"));
  EXPECT_EQ(seen["cwd"], root_.string());
  EXPECT_TRUE(seen["key"].is_null());
  // The input file exists only during the run; afterwards its folder stays, but empty.
  EXPECT_FALSE(fs::exists(seen["inputFile"].get<std::string>()));
  EXPECT_TRUE(fs::is_empty(root_ / ".mirevak/tmp/redraw-canvas-actions"));

  auto odd = run("a/b c.d");
  ASSERT_TRUE(odd);
  // The script receives the action name as given, not its sanitised form a-b-c-d.
  EXPECT_EQ(odd->messageForAi, "a/b c.d");

  auto false_exit = run("fail-false");
  ASSERT_TRUE(false_exit);
  // A readable answer with ok=false is a result, not an error, and fields it lacks stay empty.
  EXPECT_FALSE(false_exit->ok);
  EXPECT_TRUE(false_exit->changedFiles.empty());
  EXPECT_FALSE(false_exit->startedAt);

  // A failing exit code together with ok=true contradicts itself, so this is an error.
  EXPECT_EQ(run("fail-ok").error().display(), "转绘画布动作脚本异常退出但返回 ok=true: status=Some(2) stderr=");
  // The whole output must be JSON: one line printed before the object makes it invalid, and the
  // message then quotes the output.
  const std::string noise = run("noise").error().display();
  EXPECT_EQ(noise.rfind("转绘画布动作脚本输出不是有效 JSON: ", 0), 0u) << noise;
  EXPECT_NE(noise.find("\nstdout:\nstarting\n{"), std::string::npos) << noise;
  const std::string crash = run("crash").error().display();
  EXPECT_TRUE(crash.ends_with("\nstdout:\n\nstderr:\nboom")) << crash;
}

TEST_F(ProjectDir, ArtifactSaverOutcomes) {
  const fs::path saver = script(kWorkspaceSaverScript);
  auto save = [&](const std::string& path) {
    const auto request = workspace_save_request(root_, path, "内容", "base", true);
    // Building the request can fail too; wrapping that error in the saver's result type gives both
    // returns of the lambda the same type.
    if (!request) return Result<records::WorkspaceArtifactScriptResult>(fail(request.error()));
    return save_workspace_artifact(root_, saver, *request, kNode);
  };
  auto saved = save("note.txt");
  ASSERT_TRUE(saved) << saved.error().display();
  EXPECT_EQ(saved->status, "saved");
  // The status decides the outcome: "saved" is a success even though ok is false.
  EXPECT_FALSE(saved->ok);
  EXPECT_EQ(get("note.txt"), "内容");
  // The fixture returns the request it received as episode, which fixes the key names and their
  // order.
  EXPECT_EQ(
      saved->episode,
      R"({"projectRoot":")" + root_.string() +
          R"(","outputPath":"note.txt","content":"内容","baseContent":"base","confirmVideoImpact":true,"actor":"user"})");
  EXPECT_FALSE(saved->tracePath);

  // A save that needs confirmation is also a successful result, and it lists the videos concerned.
  auto confirm = save("confirm.txt");
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->existingVideoPaths, std::vector<std::string>{"v.mp4"});
  // The script's own message is passed on unchanged; a silent exit is reported by its code. Status
  // names are case-sensitive, so "Saved" is unknown.
  EXPECT_EQ(save("error.txt").error().display(), "refused: stale base");
  EXPECT_EQ(save("silent.txt").error().display(), "工作区文件保存器异常退出: Some(3)");
  EXPECT_EQ(save("weird.txt").error().display(), "工作区文件保存器返回未知状态: Saved");
  EXPECT_EQ(save("bad.txt").error().display().rfind("工作区文件保存器返回了无效 JSON: ", 0), 0u);
}

}  // namespace
}  // namespace mirevak::workflows

// A file the user opens from a project goes to the desktop's handler for
// its type, on a display, driven through `--automation`. The handler here
// leaves its launcher for a session of its own, as many editors do, and so
// comes back to the program as an orphan: it must outlive an agent turn and
// the program, while the agent's own escaped helper still ends with its turn.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/temp_home.h"
#include "e2e/fake_codex_turns.h"
#include "e2e/headless_process.h"
#include "support/process_table.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::process_alive;

bool ends_soon(pid_t pid) {
  for (int i = 0; i < 250 && process_alive(pid); ++i) std::this_thread::sleep_for(20ms);
  return !process_alive(pid);
}

// A desktop entry for plain text whose program starts the "editor" in a
// session of its own and exits at once; the editor writes its pid to
// `pid_file`. Made the default for plain text in the home's own settings.
void install_detaching_editor(const fs::path& home, const fs::path& pid_file) {
  const fs::path launcher = home / "detaching-editor";
  std::ofstream(launcher) << "#!/bin/sh\nsetsid /bin/sh -c 'echo $$ > \"$0\"; exec sleep 600' '" << pid_file.string()
                          << "' </dev/null >/dev/null 2>&1 &\nexit 0\n";
  ::chmod(launcher.c_str(), 0755);
  fs::create_directories(home / ".local/share/applications");
  std::ofstream(home / ".local/share/applications/mv-detaching-editor.desktop")
      << "[Desktop Entry]\nType=Application\nName=Detaching Editor\nExec=" << launcher.string()
      << " %f\nMimeType=text/plain;\nNoDisplay=true\n";
  fs::create_directories(home / ".config");
  std::ofstream(home / ".config/mimeapps.list") << "[Default Applications]\ntext/plain=mv-detaching-editor.desktop\n";
}

pid_t wait_for_pid(const fs::path& file) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

TEST(GtkOpenedFilesTest, ADetachedHandlerOutlivesTurnsAndTheProgram) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display; test.sh runs this under Xvfb";
  app::testing::TempDir home;
  const fs::path pid_file = home.path() / "editor.pid";
  install_detaching_editor(home.path(), pid_file);
  const fs::path project = home.path() / "project";
  fs::create_directories(project);
  std::ofstream(project / "notes.txt") << "unsaved work\n";
  FakeCodex codex(home.path());
  codex.play(scenario(delta("a") + "spawn-orphan\n" +
                      "send {\"method\":\"turn/completed\",\"params\":{\"threadId\":\"thread-1\",\"turn\":"
                      "{\"id\":\"turn-1\",\"status\":\"completed\"}}}\n"));
  HeadlessProcess process(home.path(), codex.environment(), MV_BINARY_PATH, "--automation");
  auto ok = [&process](const std::string& cmd, const Json& args) {
    Reply reply = process.request(cmd, args);
    EXPECT_TRUE(reply.ok) << cmd << ": " << reply.error;
    return reply.value;
  };

  const Json project_id = ok("project_add", {{"name", "Demo"}, {"path", project.string()}})["id"];
  EXPECT_EQ(ok("project_open_workspace_file", {{"projectId", project_id}, {"path", "notes.txt"}}), true);
  const pid_t editor = wait_for_pid(pid_file);
  ASSERT_GT(editor, 0) << "the desktop's handler never started";

  const Json conversation = ok("conversation_create", {{"projectId", project_id}, {"title", "Chat"}})["id"];
  ok("codex_turn_submit", {{"input",
                            {{"conversationId", conversation},
                             {"cwd", project.string()},
                             {"content", "hello"},
                             {"attachments", Json::array()},
                             {"selectedSkills", Json::array()},
                             {"clientRequestId", "r1"}}}});
  finalized(process, "codex-turn-r1");
  pid_t helper = 0;
  for (const auto& r : codex.records())
    if (r["kind"] == "descendant") helper = r["pid"].get<pid_t>();
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(ends_soon(helper)) << "the agent's escaped helper ends with its turn";
  EXPECT_TRUE(process_alive(editor)) << "the editor ended with the turn";

  EXPECT_EQ(process.close_input_and_wait(), 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(process_alive(editor)) << "the editor ended with the program";
  ::kill(editor, SIGKILL);
}

}  // namespace
}  // namespace mirevak::e2e

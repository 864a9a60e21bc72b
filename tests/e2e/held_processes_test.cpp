// Agents the kernel will not let go. A process in uninterruptible sleep (a
// hung network file system) ignores SIGKILL until it is released; a frozen
// cgroup-v1 freezer holds one the same way. Such an agent, and a marked
// descendant of it, are given up on after their end's deadline: the
// conversation's next turn, another conversation's turns, the other
// commands and the exit all go on.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cgroup_folders.h"
#include "fake_codex_turns.h"
#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string freezer_state(const fs::path& freezer) {
  std::ifstream in(freezer / "freezer.state");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Far beyond the end's own deadline (a few seconds), far below the
// harness's: an answer that waits for the held process never comes in it.
constexpr std::chrono::seconds kBound{30};

TEST(HeldProcesses, AnAgentAndADescendantHeldPastSigkillHoldUpNothing) {
  const fs::path freezers = "/sys/fs/cgroup/freezer";
  if (::geteuid() != 0 || !fs::exists(freezers / "tasks")) {
    GTEST_SKIP() << "Needs root and a cgroup v1 freezer hierarchy at " << freezers
                 << " to hold a process past SIGKILL.";
  }
  store::testing::TempDir home;
  const fs::path project = home.path() / "project";
  fs::create_directories(project);
  FakeCodex codex(home.path());
  CgroupFolder freezer(freezers / ("held-test-" + std::to_string(::getpid())), true);
  std::vector<pid_t> held;
  // Whatever happens, nothing stays frozen after the test; the released
  // processes die of the SIGKILL they were sent.
  struct Thaw {
    const fs::path& freezer;
    ~Thaw() { std::ofstream(freezer / "freezer.state") << "THAWED" << std::flush; }
  } thaw{freezer.path()};

  codex.play(scenario(delta("partial") + "spawn-orphan\nexpect never/sent\n"));
  HeadlessProcess process(home.path(), codex.environment());
  process.request("codex_turn_snapshot", {{"conversationId", "none"}});
  {
    auto connection = store::testing::raw_connection(home.path() / "mirevakvorn" / "mirevakvorn.sqlite");
    store::testing::exec(connection,
                         "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p1', 'Demo', '" +
                             project.string() + "', 't', 't');");
    for (const std::string id : {"c1", "c2"}) {
      store::testing::exec(connection,
                           "INSERT INTO conversations (id, project_id, title, created_at, updated_at, codex_cwd)"
                           " VALUES ('" +
                               id + "', 'p1', 'Chat', 't', 't', '" + project.string() + "')");
    }
  }
  auto submit = [&](const std::string& conversation, const std::string& request_id) {
    const Json input = {
        {"conversationId", conversation}, {"cwd", project.string()},         {"content", "hello"},
        {"attachments", Json::array()},   {"selectedSkills", Json::array()}, {"clientRequestId", request_id}};
    const Reply reply = process.request("codex_turn_submit", {{"input", input}});
    EXPECT_TRUE(reply.ok) << reply.error;
  };
  auto finalized_within = [&](const std::string& task_id) {
    const auto started = Clock::now();
    const Json event = process.wait_for_event(
        [&](const Json& e) {
          return is_turn_event(e) && e["payload"]["taskId"] == task_id &&
                 e["payload"]["method"] == "mirevak/codex/turnFinalized";
        },
        kBound);
    EXPECT_LT(Clock::now() - started, kBound) << task_id;
    return event.at("payload").at("params").value("status", "");
  };

  submit("c1", "r1");
  process.wait_for_event(
      [](const Json& e) { return is_turn_event(e) && e["payload"]["method"] == "item/agentMessage/delta"; });
  for (int i = 0; i < 500 && held.size() < 2; ++i) {
    held.clear();
    for (const auto& r : codex.records())
      if (r["kind"] == "start" || r["kind"] == "descendant") held.push_back(r["pid"].get<pid_t>());
    if (held.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(held.size(), 2u);
  for (pid_t pid : held) std::ofstream(freezer.path() / "cgroup.procs") << pid << std::flush;
  std::ofstream(freezer.path() / "freezer.state") << "FROZEN" << std::flush;
  for (int i = 0; i < 500 && freezer_state(freezer.path()) != "FROZEN\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(freezer_state(freezer.path()), "FROZEN\n");

  // The held turn ends, its agent given up on.
  EXPECT_TRUE(process.request("codex_cancel_conversation", {{"conversationId", "c1"}}).ok);
  EXPECT_EQ(finalized_within("codex-turn-r1"), "cancelled");

  // Another conversation: two turns, the second after the first's agent
  // has ended (its end sweeps the adopted processes too).
  codex.play(scenario(kSucceeds, "thread-2"));
  submit("c2", "c2-1");
  EXPECT_EQ(finalized_within("codex-turn-c2-1"), "succeeded");
  submit("c2", "c2-2");
  EXPECT_EQ(finalized_within("codex-turn-c2-2"), "succeeded");

  // The held conversation's next turn, with a new agent (the cancel paused
  // the conversation's queue).
  codex.play(scenario(kSucceeds));
  submit("c1", "r2");
  EXPECT_TRUE(process.request("codex_pending_queue_resume", {{"conversationId", "c1"}}).ok);
  EXPECT_EQ(finalized_within("codex-turn-r2"), "succeeded");

  const auto asked = Clock::now();
  EXPECT_TRUE(process.request("project_list").ok);
  EXPECT_LT(Clock::now() - asked, kBound);

  // Still held, and the program exits all the same.
  for (pid_t pid : held) EXPECT_EQ(::kill(pid, 0), 0) << pid;
  EXPECT_EQ(process.close_input_and_wait(kBound), 0);
}

}  // namespace
}  // namespace mirevak::e2e

// The turn commands through the running program: a submitted message ends
// as a finalised turn whose events reach the page in order, and a turn cut
// off by a killed process is closed as interrupted at the next start.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using store::testing::exec;
using store::testing::raw_connection;
using store::testing::single_text;

class TurnCommandsTest : public ::testing::Test {
 protected:
  fs::path database_file() const { return home.path() / "mirevakvorn" / "mirevakvorn.sqlite"; }

  Json ok(HeadlessProcess& process, const std::string& cmd, const Json& args) {
    Reply reply = process.request(cmd, args);
    EXPECT_TRUE(reply.ok) << cmd << " " << args << ": " << reply.error;
    return reply.value;
  }

  // A conversation with a working folder, made through the store's commands.
  std::string make_conversation(HeadlessProcess& process) {
    // The setup step has made the database once a command is answered.
    ok(process, "codex_turn_snapshot", {{"conversationId", "none"}});
    auto connection = raw_connection(database_file());
    exec(connection,
         "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p1', 'Demo', '/tmp/p1', 't', 't');"
         "INSERT INTO conversations (id, project_id, title, created_at, updated_at, codex_cwd)"
         " VALUES ('c1', 'p1', 'Chat', 't', 't', '/tmp/p1')");
    return "c1";
  }

  std::vector<Json> turn_events(const HeadlessProcess& process) const {
    std::vector<Json> out;
    for (const auto& e : process.events())
      if (e.at("event") == "codex-turn-event") out.push_back(e.at("payload"));
    return out;
  }

  store::testing::TempDir home;
};

TEST_F(TurnCommandsTest, SubmittedTurnIsFinalisedAndPublishedInOrder) {
  HeadlessProcess process(home.path());
  make_conversation(process);
  Json input = {
      {"conversationId", "c1"},          {"cwd", "/tmp/p1"},       {"content", "hello"}, {"attachments", Json::array()},
      {"selectedSkills", Json::array()}, {"clientRequestId", "r1"}};
  Json answer = ok(process, "codex_turn_submit", {{"input", input}});
  EXPECT_EQ(answer.at("disposition"), "accepted");
  EXPECT_EQ(answer.at("taskId"), "codex-turn-r1");
  EXPECT_FALSE(answer.contains("pendingMessage"));

  // The turn ends with its last event; the supervisor lets go of it right
  // after handing that event over, so the snapshot may trail it briefly.
  process.wait_for_event([](const Json& e) {
    return e.at("event") == "codex-turn-event" && e.at("payload").at("method") == "mirevak/codex/turnFinalized";
  });
  const auto deadline = std::chrono::steady_clock::now() + HeadlessProcess::kTimeout;
  Json snapshot = ok(process, "codex_turn_snapshot", {{"conversationId", "c1"}});
  while (!snapshot.at("task").is_null() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    snapshot = ok(process, "codex_turn_snapshot", {{"conversationId", "c1"}});
  }
  EXPECT_TRUE(snapshot.at("task").is_null()) << snapshot;
  auto events = turn_events(process);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().at("method"), "mirevak/codex/turnStarted");
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].at("eventSeq"), i + 1);
  EXPECT_EQ(events.back().at("params").at("status"), "interrupted");
  EXPECT_EQ(snapshot.at("queuePaused"), true);
  EXPECT_EQ(snapshot.at("snapshotSeq"), events.size());

  // The same client request id answers the stored turn.
  Json again = ok(process, "codex_turn_submit", {{"input", input}});
  EXPECT_EQ(again.at("taskId"), "codex-turn-r1");
  Reply resumed = process.request("codex_pending_queue_resume", {{"conversationId", "c1"}});
  ASSERT_TRUE(resumed.ok) << resumed.error;
  EXPECT_TRUE(resumed.value.is_null());
  EXPECT_EQ(ok(process, "codex_cancel_conversation", {{"conversationId", "  "}}), false);
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

TEST_F(TurnCommandsTest, TurnLeftRunningByAKilledProcessIsInterruptedAtTheNextStart) {
  {
    HeadlessProcess process(home.path());
    make_conversation(process);
    EXPECT_EQ(process.close_input_and_wait(), 0);
  }
  {
    auto connection = raw_connection(database_file());
    exec(connection,
         "INSERT INTO conversation_tasks (task_id, conversation_id, status, last_event_seq, created_at, updated_at)"
         " VALUES ('codex-turn-r1', 'c1', 'running', 6, 't', 't')");
  }
  HeadlessProcess process(home.path());
  Json snapshot = ok(process, "codex_turn_attach", {{"conversationId", "c1"}});
  EXPECT_EQ(snapshot.at("queuePaused"), true);
  EXPECT_EQ(snapshot.at("snapshotSeq"), 7);
  EXPECT_TRUE(turn_events(process).empty());
  auto connection = raw_connection(database_file());
  EXPECT_EQ(single_text(connection, "SELECT status FROM conversation_tasks WHERE task_id = 'codex-turn-r1'"),
            "interrupted");
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e

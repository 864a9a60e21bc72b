// The end of a turn: checks before anything is written, one transaction for
// messages, snapshot, status and the queue's pause flag.

#include "store/turn_finalization.h"

#include <gtest/gtest.h>

#include "store/turn_snapshots.h"
#include "turn_store_test_support.h"

namespace mirevak::store {
namespace {

using testing::error_text;
using testing::must;

// The content follows from the role, so the role "user" gives "content of user". The fixed time
// lets a test tell a message's own created_at from the time of the finalisation.
StableMessage message(std::string id, const std::string& role, std::string metadata = "{}") {
  return StableMessage{std::move(id), role, "content of " + role, std::move(metadata), "2025-01-01T00:00:05+00:00"};
}

// Starts each test with one task in c1 that is ready to be finished; c1 itself comes from the base
// fixture.
class TurnFinalizationTest : public testing::TurnStoreTest {
 protected:
  void SetUp() override {
    TurnStoreTest::SetUp();
    // The seq 4 lies below the snapshot_seq 10 of succeeded(), so a finalisation that goes through
    // visibly raises it.
    add_task("codex-turn-a", "finalizing", "c1", "2025-01-01T00:00:00+00:00", 4);
  }

  // The valid input that the tests copy and then bend. The spaces around the IDs and the status
  // are deliberate: a success with them shows that they are trimmed before use.
  CodexTurnFinalization succeeded() const {
    return CodexTurnFinalization{
        .task_id = " codex-turn-a ",
        .conversation_id = " c1 ",
        .messages = {message("m-user", "user"), message("m-final", "assistant", R"({"codexTaskId":"codex-turn-a"})")},
        .status = " succeeded ",
        .projection_json = R"({"status":"succeeded"})",
        .stable_assistant_message_id = " m-final ",
        .snapshot_seq = 10,
    };
  }

  // Packs what a finalisation may change into one string, so that a single comparison before and
  // after shows whether anything was written. After SetUp it begins "finalizing:4|0|0|", followed
  // by the pause flag and updated_at of c1. Messages and snapshots are counted over all
  // conversations. Joining with NULL gives NULL in SQLite, so the task and c1 must both exist.
  std::string state() const {
    return text_of(
        "SELECT (SELECT status || ':' || last_event_seq FROM conversation_tasks WHERE task_id = 'codex-turn-a')"
        " || '|' || (SELECT count(*) FROM messages) || '|' || (SELECT count(*) FROM conversation_turn_snapshots)"
        " || '|' || (SELECT codex_queue_paused || ':' || updated_at FROM conversations WHERE id = 'c1')");
  }
};

TEST_F(TurnFinalizationTest, ASuccessStoresEverythingAndLeavesTheQueueRunning) {
  // Paused beforehand, so that the 0 read further down can only come from the finalisation.
  sql("UPDATE conversations SET codex_queue_paused = 1 WHERE id = 'c1'");
  auto task = must(finalize_codex_turn(database(), succeeded()));
  EXPECT_EQ(task.status, "succeeded");
  EXPECT_EQ(task.last_event_seq, 10);
  // Each message keeps its own created_at and its metadata text as given. Sorting by ID puts
  // m-final before m-user, the reverse of the input order.
  EXPECT_EQ(texts_of("SELECT id || ',' || role || ',' || metadata_json || ',' || created_at FROM messages ORDER BY id"),
            (std::vector<std::string>{R"(m-final,assistant,{"codexTaskId":"codex-turn-a"},2025-01-01T00:00:05+00:00)",
                                      "m-user,user,{},2025-01-01T00:00:05+00:00"}));
  EXPECT_EQ(must(get_turn_snapshot(database(), "codex-turn-a"))->projection_json, R"({"status":"succeeded"})");
  EXPECT_EQ(text_of("SELECT codex_queue_paused FROM conversations WHERE id = 'c1'"), "0");
  // Gives 1 only when last_message_at, the conversation's updated_at and the task's updated_at are
  // all the same text: one time is used for the whole finalisation.
  EXPECT_EQ(text_of("SELECT last_message_at = updated_at AND updated_at = '" + task.updated_at +
                    "' FROM conversations WHERE id = 'c1'"),
            "1");

  // Repeating it is accepted and writes the same again with a new time.
  auto again = must(finalize_codex_turn(database(), succeeded()));
  EXPECT_EQ(again.status, "succeeded");
  // Not strictly greater, because both calls may fall on the same clock reading.
  EXPECT_GE(again.updated_at, task.updated_at);
}

// A failed turn may end without messages and without a stable assistant ID, which a success must
// have.
TEST_F(TurnFinalizationTest, AFailureWithoutMessagesPausesTheQueue) {
  auto input = succeeded();
  input.status = "failed";
  input.messages.clear();
  input.stable_assistant_message_id.reset();
  must(finalize_codex_turn(database(), input));
  EXPECT_EQ(text_of("SELECT count(*) FROM messages"), "0");
  EXPECT_EQ(text_of("SELECT codex_queue_paused FROM conversations WHERE id = 'c1'"), "1");
  EXPECT_EQ(text_of("SELECT status FROM conversation_tasks"), "failed");
}

TEST_F(TurnFinalizationTest, RefusedFinalisationsWriteNothing) {
  using Change = void (*)(CodexTurnFinalization&);
  // One changed field and the exact refusal expected for it. The lambdas capture nothing, so they
  // convert to the plain function pointer.
  struct Case {
    const char* name;
    Change change;
    std::string error;
  };
  // Each entry breaks one thing in an otherwise valid input, so the error text shows which check
  // refused it. A blank stable ID and a missing one are separate refusals with their own texts.
  // The metadata "{" ends after one character, hence column 1 in the reader's words.
  const std::vector<Case> cases = {
      {"negative seq", [](CodexTurnFinalization& f) { f.snapshot_seq = -1; }, "无效输入: snapshot seq 不能为负数"},
      {"blank stable id", [](CodexTurnFinalization& f) { f.stable_assistant_message_id = " "; },
       "无效输入: 稳定 assistant 消息 ID 不能为空"},
      {"capital status", [](CodexTurnFinalization& f) { f.status = "Succeeded"; },
       "无效输入: 不支持的 Codex terminal 状态: Succeeded"},
      {"success without stable id", [](CodexTurnFinalization& f) { f.stable_assistant_message_id.reset(); },
       "无效输入: 成功 finalization 必须包含稳定 assistant 消息 ID"},
      {"blank role", [](CodexTurnFinalization& f) { f.messages[0].role = "\u3000"; },
       "无效输入: 稳定消息 ID、角色和创建时间不能为空"},
      {"duplicate id", [](CodexTurnFinalization& f) { f.messages.push_back(message("m-user", "tool")); },
       "无效输入: finalization 包含重复稳定消息 ID: m-user"},
      {"bad metadata", [](CodexTurnFinalization& f) { f.messages[0].metadata_json = "{"; },
       "无效输入: 稳定消息 metadata JSON 无效: EOF while parsing an object at line 1 column 1"},
      {"stable id names a user message", [](CodexTurnFinalization& f) { f.stable_assistant_message_id = "m-user"; },
       "无效输入: finalization 缺少指定的稳定 assistant 消息"},
      {"unknown task", [](CodexTurnFinalization& f) { f.task_id = "codex-turn-none"; }, "无效输入: Codex 任务不存在"},
      {"task of another conversation", [](CodexTurnFinalization& f) { f.conversation_id = "c2"; },
       "无效输入: Codex 任务不属于指定会话"},
  };
  // Added before the state is taken, so that the case with c2 names a conversation that exists and
  // fails only because the task belongs to c1.
  add_conversation("c2");
  const std::string before = state();
  for (const auto& c : cases) {
    // A fresh input for each case, so that changes do not add up.
    auto input = succeeded();
    c.change(input);
    EXPECT_EQ(error_text(finalize_codex_turn(database(), input)), c.error) << c.name;
    EXPECT_EQ(state(), before) << c.name;
  }
}

TEST_F(TurnFinalizationTest, OnlyAFinalizingTaskIsFinished) {
  sql("UPDATE conversation_tasks SET status = 'running'");
  // This refusal concerns the task's stored status and not the input, and its text comes without
  // the prefix for invalid input.
  EXPECT_EQ(error_text(finalize_codex_turn(database(), succeeded())),
            "Codex 任务只有 finalizing 状态可完成，当前为 running");
  // A task already in another terminal status is not finished again.
  sql("UPDATE conversation_tasks SET status = 'failed'");
  // Repeating a success is accepted, but a failed task cannot be turned into a succeeded one.
  EXPECT_EQ(error_text(finalize_codex_turn(database(), succeeded())),
            "Codex 任务只有 finalizing 状态可完成，当前为 failed");
  EXPECT_EQ(text_of("SELECT count(*) FROM messages"), "0");
}

TEST_F(TurnFinalizationTest, AMessageOfAnotherConversationUndoesTheWholeFinalisation) {
  add_conversation("c2");
  // Takes the ID m-final for c2. It is the second message of succeeded(), so when messages are
  // written in order m-user is already stored when the clash is met; the unchanged message count
  // in state() then proves the rollback.
  sql("INSERT INTO messages (id, conversation_id, role, content, created_at) VALUES ('m-final', 'c2', 'assistant', 'x', 't')");
  const std::string before = state();
  EXPECT_EQ(error_text(finalize_codex_turn(database(), succeeded())), "无效输入: 稳定消息 m-final 已属于其他会话");
  EXPECT_EQ(state(), before);
  // The other conversation's message keeps its content as well.
  EXPECT_EQ(text_of("SELECT content FROM messages WHERE id = 'm-final'"), "x");
}

TEST_F(TurnFinalizationTest, ANewerCheckpointSurvivesTheFinalProjection) {
  // Sequence 20 is above the snapshot_seq 10 of the finalisation, so the final projection counts
  // as stale and the stored one stays.
  must(save_turn_snapshot(database(), "codex-turn-a", "c1", 20, R"({"checkpoint":20})"));
  auto task = must(finalize_codex_turn(database(), succeeded()));  // snapshot_seq 10
  EXPECT_EQ(must(get_turn_snapshot(database(), "codex-turn-a"))->projection_json, R"({"checkpoint":20})");
  // The task's seq goes from 4 to the finalisation's own 10, not to the 20 of the stored
  // checkpoint.
  EXPECT_EQ(task.last_event_seq, 10);
  // Puts the task back to finalizing for another pass. With 50 stored and 10 given the result is
  // 50, as the seq is never lowered here.
  sql("UPDATE conversation_tasks SET status = 'finalizing', last_event_seq = 50");
  EXPECT_EQ(must(finalize_codex_turn(database(), succeeded())).last_event_seq, 50);
}

TEST_F(TurnFinalizationTest, ASnapshotOfAnotherConversationRefusesTheFinalisation) {
  add_conversation("c2");
  must(save_turn_snapshot(database(), "codex-turn-a", "c1", 1, "{}"));
  // Moves the task but not its snapshot. The check that the task belongs to c2 then passes, and
  // only the snapshot's conversation is left to refuse.
  sql("UPDATE conversation_tasks SET conversation_id = 'c2'");
  auto input = succeeded();
  input.conversation_id = "c2";
  EXPECT_EQ(error_text(finalize_codex_turn(database(), input)), "无效输入: turn snapshot 已属于其他会话");
  // The refusal leaves the task finalizing, so the turn is not half finished.
  EXPECT_EQ(text_of("SELECT status FROM conversation_tasks"), "finalizing");
}

}  // namespace
}  // namespace mirevak::store

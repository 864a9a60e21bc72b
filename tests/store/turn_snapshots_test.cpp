// Turn checkpoints: the newest projection wins whatever the order of
// arrival, and a snapshot never changes conversation.

#include "store/turn_snapshots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "store/task_states.h"
#include "turn_store_test_support.h"

namespace mirevak::store {
namespace {

using testing::error_text;
using testing::must;

// The task is running: checkpoints are saved while a turn is under way, whereas finishing it needs
// the status finalizing.
class TurnSnapshotsTest : public testing::TurnStoreTest {
 protected:
  void SetUp() override {
    TurnStoreTest::SetUp();
    add_task("codex-turn-a", "running");
  }
};

TEST_F(TurnSnapshotsTest, AStaleCheckpointAnswersTheNewerStoredOne) {
  // The spaces around both IDs are trimmed, as the later calls reach the same row without them.
  auto five = must(save_turn_snapshot(database(), " codex-turn-a ", " c1 ", 5, R"({"seq":5})"));
  EXPECT_EQ(five.snapshot_seq, 5);
  // The first save gives both times the same value.
  EXPECT_EQ(five.created_at, five.updated_at);

  // A lower sequence is no error: the call succeeds and answers the stored row, unchanged down to
  // its updated_at.
  auto stale = must(save_turn_snapshot(database(), "codex-turn-a", "c1", 3, R"({"seq":3})"));
  EXPECT_EQ(stale, five);
  EXPECT_EQ(text_of("SELECT projection_json FROM conversation_turn_snapshots"), R"({"seq":5})");

  // An equal sequence replaces the projection; created_at stays.
  auto again = must(save_turn_snapshot(database(), "codex-turn-a", "c1", 5, R"({"seq":"5b"})"));
  EXPECT_EQ(again.projection_json, R"({"seq":"5b"})");
  EXPECT_EQ(again.created_at, five.created_at);
  EXPECT_GE(again.updated_at, five.updated_at);
  EXPECT_EQ(must(get_turn_snapshot(database(), "codex-turn-a")), again);
}

TEST_F(TurnSnapshotsTest, RefusedCheckpointsWriteNothing) {
  add_conversation("c2");
  add_task("codex-turn-other", "running", "c2");
  struct Case {
    std::string task, conversation;
    std::int64_t seq;
    std::string projection, error;
  };
  // The first two entries are wrong in several ways at once and so fix the order of the checks: a
  // blank task ID is reported before a blank conversation ID, and that one before the negative seq
  // and the empty projection.
  const std::vector<Case> cases = {
      {" ", " ", -1, "", "无效输入: 任务 ID 不能为空"},
      {"codex-turn-a", "\u3000", -1, "", "无效输入: 会话 ID 不能为空"},
      {"codex-turn-a", "c1", -1, "{}", "无效输入: snapshot seq 不能为负数"},
      {"codex-turn-a", "c1", 0, "",
       "无效输入: turn projection JSON 无效: EOF while parsing a value at line 1 column 0"},
      {"missing", "c1", 0, "{}", "无效输入: Codex 任务不存在"},
      {"codex-turn-other", "c1", 0, "{}", "无效输入: Codex 任务不属于指定会话"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_text(save_turn_snapshot(database(), c.task, c.conversation, c.seq, c.projection)), c.error)
        << c.task << " " << c.seq;
  }
  EXPECT_EQ(text_of("SELECT count(*) FROM conversation_turn_snapshots"), "0");

  // Sequence 0 and projections of any JSON kind are accepted.
  for (const char* projection : {R"("text")", "12", " [1] "}) {
    // error_text gives "<ok>" for a success. All three saves use sequence 0, so the second and
    // third replace an equal one.
    EXPECT_EQ(error_text(save_turn_snapshot(database(), "codex-turn-a", "c1", 0, projection)), "<ok>");
  }
}

TEST_F(TurnSnapshotsTest, ASnapshotStaysWithItsConversationWhenTheTaskMoves) {
  add_conversation("c2");
  must(save_turn_snapshot(database(), "codex-turn-a", "c1", 1, "{}"));
  // Moves the task to c2 so that its own conversation check passes below. Sequence 9 is above the
  // stored 1, so the refusal is not about staleness either.
  must(upsert_task_state(database(), "c2", "codex-turn-a", "running", 1, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(error_text(save_turn_snapshot(database(), "codex-turn-a", "c2", 9, "{}")),
            "无效输入: turn snapshot 已属于其他会话");
  EXPECT_EQ(text_of("SELECT conversation_id || ':' || snapshot_seq FROM conversation_turn_snapshots"), "c1:1");
}

TEST_F(TurnSnapshotsTest, LatestSnapshotIsTheLastWritten) {
  add_task("codex-turn-b", "running");
  // Written by SQL because the test needs two rows with exactly the same updated_at, which saving
  // cannot promise.
  sql(R"(
    INSERT INTO conversation_turn_snapshots (task_id, conversation_id, snapshot_seq, projection_json, created_at, updated_at)
    VALUES ('codex-turn-a', 'c1', 1, '{}', '2025-01-01T00:00:00+00:00', '2025-01-02T00:00:00+00:00'),
           ('codex-turn-b', 'c1', 1, '{}', '2025-01-01T00:00:00+00:00', '2025-01-02T00:00:00+00:00');
  )");
  // Equal times: the row written last (highest rowid) wins.
  EXPECT_EQ(must(get_latest_turn_snapshot(database(), "c1"))->task_id, "codex-turn-b");
  // This save gives row a a current updated_at, later than the fixed one of row b, so the time
  // decides before the order of writing.
  must(save_turn_snapshot(database(), "codex-turn-a", "c1", 2, "{}"));
  EXPECT_EQ(must(get_latest_turn_snapshot(database(), " c1 "))->task_id, "codex-turn-a");
  add_conversation("empty");
  // A conversation without snapshots is an empty success, while a blank ID is an error.
  EXPECT_EQ(must(get_latest_turn_snapshot(database(), "empty")), std::nullopt);
  EXPECT_EQ(error_text(get_latest_turn_snapshot(database(), "")), "无效输入: 会话 ID 不能为空");
  EXPECT_EQ(error_text(get_turn_snapshot(database(), " ")), "无效输入: 任务 ID 不能为空");
}

TEST_F(TurnSnapshotsTest, CheckpointsArrivingOutOfOrderOnManyThreadsKeepTheNewest) {
  constexpr int kWriters = 6;
  constexpr int kPerWriter = 20;
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  // With 6 writers of 20 saves each, writer 0 sends 5, 11, up to 119 and writer 5 sends 0, 6, up
  // to 114. Together they cover 0 to 119 with each number once, so exactly one save is the newest.
  for (int w = 0; w < kWriters; ++w) {
    // The writer number is captured by value because the loop changes it while threads run. The
    // rest is captured by reference and outlives the threads, which are joined below.
    writers.emplace_back([&, w] {
      for (int i = 0; i < kPerWriter; ++i) {
        // Interleaved sequences, so that lower ones often land after higher ones.
        std::int64_t seq = i * kWriters + (kWriters - 1 - w);
        auto saved = save_turn_snapshot(database(), "codex-turn-a", "c1", seq, fmt::format(R"({{"seq":{}}})", seq));
        // The answer may be newer than what was sent, when another writer got ahead, but never
        // older. A save that fails, for instance on a lock, counts too.
        if (!saved || saved->snapshot_seq < seq) ++failures;
      }
    });
  }
  // All saves must be over before the counter and the stored row are read.
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures.load(), 0);
  auto stored = must(get_turn_snapshot(database(), "codex-turn-a"));
  // 6 * 20 - 1 = 119, the highest sequence sent; the projection must come from that same save.
  EXPECT_EQ(stored->snapshot_seq, kWriters * kPerWriter - 1);
  EXPECT_EQ(stored->projection_json, fmt::format(R"({{"seq":{}}})", kWriters * kPerWriter - 1));
}

}  // namespace
}  // namespace mirevak::store

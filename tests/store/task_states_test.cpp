// Task states: the upsert's rules on a row, the reads, the start-up query
// for cut-off turns and the page's two commands.

#include "store/task_states.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "records/record.h"
#include "store/task_state_commands.h"
#include "turn_store_test_support.h"

namespace mirevak::store {
namespace {

using testing::error_text;
using testing::must;
using testing::PendingSeed;
using Opt = std::optional<std::string>;

class TaskStatesTest : public testing::TurnStoreTest {};

TEST_F(TaskStatesTest, UpsertCreatesOnceThenKeepsCreationTimeAndTheLargerSequence) {
  // Ids, status and the optional thread are passed with blanks around them, U+3000 included, and
  // have to come back trimmed.
  auto first = must(upsert_task_state(database(), " c1 ", "\u3000codex-turn-a ", " running", 7, Opt(" th "), Opt("tu"),
                                      Opt("parent")));
  EXPECT_EQ(first.task_id, "codex-turn-a");
  EXPECT_EQ(first.conversation_id, "c1");
  EXPECT_EQ(first.status, "running");
  EXPECT_EQ(first.thread_id, "th");
  EXPECT_EQ(first.created_at, first.updated_at);

  // A lower sequence is kept back, everything else is replaced; absent or
  // blank optional texts clear the stored ones.
  auto second =
      must(upsert_task_state(database(), "c1", "codex-turn-a", "finalizing", 3, std::nullopt, Opt("  "), std::nullopt));
  // The larger of 7 and 3 stays, so a late write with an old sequence cannot turn the counter
  // back, even though its status is taken over.
  EXPECT_EQ(second.last_event_seq, 7);
  EXPECT_EQ(second.status, "finalizing");
  EXPECT_EQ(second.thread_id, std::nullopt);
  EXPECT_EQ(second.turn_id, std::nullopt);
  EXPECT_EQ(second.parent_task_id, std::nullopt);
  // The creation time belongs to the row's first write and survives each upsert, while the update
  // time may move on or stay equal.
  EXPECT_EQ(second.created_at, first.created_at);
  EXPECT_GE(second.updated_at, first.updated_at);
  EXPECT_EQ(records::to_compact(second),
            R"({"taskId":"codex-turn-a","conversationId":"c1","status":"finalizing","lastEventSeq":7,)"
            R"("threadId":null,"turnId":null,"parentTaskId":null,"createdAt":")" +
                second.created_at + R"(","updatedAt":")" + second.updated_at + R"("})");

  // A row may move to another conversation.
  add_conversation("c2");
  // The task id alone decides which row is meant. With another conversation the same row is
  // changed and no second one is made; 9 is above the stored 7.
  EXPECT_EQ(
      must(upsert_task_state(database(), "c2", "codex-turn-a", "running", 9, std::nullopt, std::nullopt, std::nullopt))
          .conversation_id,
      "c2");
}

TEST_F(TaskStatesTest, RefusedInputWritesNothing) {
  struct Case {
    std::string conversation, task, status, error;
  };
  // Each case leaves the later texts blank as well, which fixes the order of the checks:
  // conversation, then task, then status.
  const std::vector<Case> cases = {
      {" ", " ", " ", "无效输入: 会话 ID 不能为空"},
      {"c1", "\u3000", " ", "无效输入: 任务 ID 不能为空"},
      {"c1", "t", "\t", "无效输入: 任务状态不能为空"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_text(upsert_task_state(database(), c.conversation, c.task, c.status, 0, std::nullopt, std::nullopt,
                                           std::nullopt)),
              c.error);
  }
  // A conversation that does not exist is refused by the foreign key.
  auto unknown = upsert_task_state(database(), "nope", "t", "running", 0, std::nullopt, std::nullopt, std::nullopt);
  // All texts are filled in here, so the input checks pass and the refusal comes from the
  // database, with the Sqlite kind.
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, AppError::Kind::Sqlite);
  EXPECT_EQ(text_of("SELECT count(*) FROM conversation_tasks"), "0");
}

TEST_F(TaskStatesTest, LatestTaskIsTheNewestByCreationThenUpdate) {
  sql(R"(
    INSERT INTO conversation_tasks (task_id, conversation_id, status, created_at, updated_at) VALUES
      ('old', 'c1', 'succeeded', '2025-01-01T00:00:00+00:00', '2025-01-05T00:00:00+00:00'),
      ('new-a', 'c1', 'running', '2025-01-02T00:00:00+00:00', '2025-01-02T00:00:00+00:00'),
      ('new-b', 'c1', 'running', '2025-01-02T00:00:00+00:00', '2025-01-03T00:00:00+00:00');
  )");
  // "old" has the latest update but the earliest creation, so it loses. "new-a" and "new-b" were
  // created at the same moment, and the later update decides for "new-b".
  EXPECT_EQ(must(get_latest_task_state(database(), " c1 "))->task_id, "new-b");
  EXPECT_EQ(must(get_task_state(database(), " old "))->status, "succeeded");
  // An id without a row is an empty answer, while an empty id is an error.
  EXPECT_EQ(must(get_task_state(database(), "missing")), std::nullopt);
  EXPECT_EQ(error_text(get_task_state(database(), "")), "无效输入: 任务 ID 不能为空");
}

TEST_F(TaskStatesTest, CommandsAnswerTheRecordOrNull) {
  add_conversation("empty");
  // A conversation without tasks gives the JSON value null, not an error, so the page can ask
  // before a first task exists.
  EXPECT_EQ(records::to_compact(must(conversation_get_latest_task_state(database(), "empty"))), "null");
  EXPECT_EQ(error_text(conversation_get_latest_task_state(database(), "  ")), "无效输入: 会话 ID 不能为空");

  // The command goes to the same table as the store function, and the id needs no "codex-turn-"
  // prefix. Reading the latest task afterwards gives an equal record.
  auto stored = must(conversation_upsert_task_state(database(), "c1", "page-task", "running", 2, Opt("t"), std::nullopt,
                                                    Opt("parent")));
  EXPECT_EQ(stored.parent_task_id, "parent");
  EXPECT_EQ(must(conversation_get_latest_task_state(database(), "c1")), stored);
}

TEST_F(TaskStatesTest, ARowOfTheWrongKindFailsTheRead) {
  add_task("t", "running");
  // The column accepts the text because SQLite does not enforce its type. The read has to fail
  // then, instead of passing the text off as the number 0.
  sql("UPDATE conversation_tasks SET last_event_seq = 'many' WHERE task_id = 't'");
  auto read = get_task_state(database(), "t");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, AppError::Kind::Sqlite);
}

TEST_F(TaskStatesTest, UnfinishedTasksAreCutOffTurnsOldestFirst) {
  // One row of the table: the state of the task, the state of its pending request if there is one,
  // and whether the query has to list it.
  struct Case {
    std::string client_request_id, task_status, pending_status;  // pending "" = none
    bool listed;
  };
  // A queued task is left out only while its pending request is exactly "queued", as it is still
  // waiting its turn. With a claimed request, none at all, or "Queued" with a capital letter, it
  // counts as cut off. Ended tasks are not listed whatever their request says.
  const std::vector<Case> cases = {
      {"starting", "starting", "", true},
      {"running", "running", "", true},
      {"finalizing", "finalizing", "", true},
      {"claimed-not-started", "queued", "claimed", true},
      {"queued-without-pending", "queued", "", true},
      {"still-waiting", "queued", "queued", false},
      {"pending-case-differs", "queued", "Queued", true},
      {"succeeded", "succeeded", "", false},
      {"failed", "failed", "", false},
      {"cancelled", "cancelled", "cancelled", false},
      {"interrupted", "interrupted", "", false},
  };
  // Creation times descend down the table, so the expected order is reversed.
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // Gives 59 for the first case down to 49 for the last. The value has to stay between 00 and 59
    // to be a valid second, which allows up to 60 cases.
    const std::string created = fmt::format("2025-01-01T00:00:{:02}+00:00", 59 - i);
    if (c.pending_status.empty()) {
      add_task("codex-turn-" + c.client_request_id, c.task_status, "c1", created);
    } else {
      // Seeds the request together with its task, whose id is "codex-turn-" followed by the
      // request id, the same form the branch above writes by hand.
      add_pending(PendingSeed{.client_request_id = c.client_request_id,
                              .created_at = created,
                              .status = c.pending_status,
                              .task_status = c.task_status});
    }
    // Each listed case is put in front, since it is older than the ones before it in the table.
    if (c.listed) expected.insert(expected.begin(), "codex-turn-" + c.client_request_id);
  }
  // The prefix decides, in any letter case; other ids are the page's own.
  add_task("page-running", "running");
  // Dated a day before the rest, so it belongs at the very front of the expected order.
  add_task("CODEX-TURN-upper", "running", "c1", "2024-12-31T00:00:00+00:00");
  expected.insert(expected.begin(), "CODEX-TURN-upper");

  std::vector<std::string> listed;
  for (const auto& task : must(list_unfinished_codex_tasks(database()))) listed.push_back(task.task_id);
  // Compares order and content at once: a missing, extra or misplaced task makes the two lists
  // differ.
  EXPECT_EQ(listed, expected);
}

// Four writers upsert the same row at once. Keeping the larger sequence has to happen within one
// write, or a writer could put back a value based on an outdated read.
TEST_F(TaskStatesTest, ConcurrentUpsertsKeepTheLargestSequence) {
  add_task("codex-turn-x", "running");
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < 4; ++w) {
    // w is copied because the loop changes it while the threads run; everything else is shared by
    // reference.
    writers.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i) {
        // The sequences cover 0 to 99 before the remainder, and 97, 98 and 99 wrap to 0, 1 and 2.
        // Three writers therefore end on a low number, so the last write is often not the largest.
        std::int64_t seq = (i * 4 + w) % 97;
        if (!upsert_task_state(database(), "c1", "codex-turn-x", "running", seq, std::nullopt, std::nullopt,
                               std::nullopt))
          ++failures;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures.load(), 0);
  // 96 is the largest value written, by writer 0 in its last round (24 * 4 + 0), and must win in
  // whatever order the threads finish.
  EXPECT_EQ(must(get_task_state(database(), "codex-turn-x"))->last_event_seq, 96);
}

}  // namespace
}  // namespace mirevak::store

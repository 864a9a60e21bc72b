// Runs of scheduled tasks: claiming due tasks, claiming queued runs one at a
// time per task, the guarded deletes and the run's own conversation.

#include "store/scheduled_runs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "records/record.h"
#include "store/scheduled_tasks.h"
#include "turn_store_test_support.h"

namespace mirevak::store {
namespace {

using testing::error_text;
using testing::must;
using NextRuns = std::map<std::string, std::optional<std::string>>;

// Passed as the current time to the due claims, so which tasks are due does not depend on the
// clock of the machine running the tests.
const std::string kNow = "2025-01-10T00:00:00+00:00";

// The tests seed tasks with add_task, call the store functions on database(), and then read the
// rows back either through the store or as plain text with text_of.
class ScheduledRunsTest : public testing::TurnStoreTest {
 protected:
  // A daily task with the given next run, straight into the table.
  void add_task(const std::string& id, const std::optional<std::string>& next_run, bool enabled = true) const {
    auto connection = connect();
    // ?1 is used twice, as the id and inside the name, so three values are bound. Their order
    // follows the placeholders, enabled before next_run, and not the helper's own parameters. An
    // absent next_run is stored as NULL.
    must(connection.execute(
        "INSERT INTO scheduled_tasks (id, project_id, name, prompt, schedule_kind, schedule_json, enabled,"
        " next_run_at, created_at, updated_at) VALUES (?1, 'p1', 'Task ' || ?1, 'do it', 'daily',"
        " '{\"time\":\"08:00\"}', ?2, ?3, 't', 't')",
        id, enabled, next_run));
  }
  // Answers next and last run in one text, such as "NULL|NULL" for a task that has neither. The
  // coalesce calls are needed because joining with || gives NULL as soon as one side is NULL. The
  // id is pasted into the SQL, so it must not contain a quote.
  std::string task_times(const std::string& id) const {
    return text_of(
        "SELECT coalesce(next_run_at, 'NULL') || '|' || coalesce(last_run_at, 'NULL') FROM scheduled_tasks"
        " WHERE id = '" +
        id + "'");
  }
  // Unwraps the error layer only. A failed claim ends the test, while an empty optional comes back
  // to the caller and means that the task has no run to claim now.
  std::optional<ScheduledTaskRunRecord> claim_next(const std::string& task) const {
    return must(claim_next_scheduled_run(database(), task));
  }
};

TEST_F(ScheduledRunsTest, ADueClaimQueuesOneRunPerDueTaskAndMovesTheTask) {
  // The five tasks cover one case each: due in the past, due exactly at kNow, due later, past but
  // disabled, and without a next run. Only the first two may be claimed, so the time limit
  // includes kNow itself.
  add_task("due", "2025-01-09T08:00:00+00:00");
  add_task("also-due", "2025-01-10T00:00:00+00:00");
  add_task("later", "2025-01-11T08:00:00+00:00");
  add_task("disabled", "2025-01-01T08:00:00+00:00", false);
  add_task("never", std::nullopt);

  // The map holds the next run for "due" only. "also-due" is left out on purpose, to show what a
  // claim does with a task it finds no entry for.
  auto runs = must(claim_due_scheduled_tasks(database(), kNow, {{"due", "2025-01-10T08:00:00+00:00"}}));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].scheduledTaskId, "due");
  // The run keeps the time the task was due, not the time of the claim, although the task row
  // itself has moved on by now.
  EXPECT_EQ(runs[0].scheduledFor, "2025-01-09T08:00:00+00:00");
  EXPECT_EQ(runs[0].status, "queued");
  EXPECT_TRUE(runs[0].id.starts_with("schedule-run-"));
  EXPECT_EQ(runs[1].scheduledTaskId, "also-due");
  // Pins the whole JSON text: the order of the keys, and absent values written as null instead of
  // being left out. Id and stamps are made at run time, so they are taken from the record.
  EXPECT_EQ(records::to_compact(runs[0]),
            R"({"id":")" + runs[0].id +
                R"(","scheduledTaskId":"due","conversationId":null,)"
                R"("scheduledFor":"2025-01-09T08:00:00+00:00","status":"queued","codexTaskId":null,"startedAt":null,)"
                R"("finishedAt":null,"errorMessage":null,"createdAt":")" +
                runs[0].createdAt + R"(","updatedAt":")" + runs[0].updatedAt + R"("})");

  EXPECT_EQ(task_times("due"), "2025-01-10T08:00:00+00:00|" + kNow);
  // A task missing from the map gets no next run and is not due again.
  EXPECT_EQ(task_times("also-due"), "NULL|" + kNow);
  EXPECT_EQ(task_times("disabled"), "2025-01-01T08:00:00+00:00|NULL");
  // The same kNow finds nothing more: "due" now waits for 08:00 that day, eight hours after kNow,
  // and "also-due" has no next run.
  EXPECT_TRUE(must(claim_due_scheduled_tasks(database(), kNow, {})).empty());
}

TEST_F(ScheduledRunsTest, OneClaimTakesAtMostTwentyEarliestTasks) {
  // Minutes run against the ids: t00 is due at minute 24 and t24 at minute 00. Neither insertion
  // order nor id order could therefore pass for order by due time.
  for (int i = 0; i < 25; ++i) add_task(fmt::format("t{:02}", i), fmt::format("2025-01-01T00:{:02}:00+00:00", 24 - i));
  auto first = must(claim_due_scheduled_tasks(database(), kNow, {}));
  ASSERT_EQ(first.size(), 20u);
  EXPECT_EQ(first.front().scheduledTaskId, "t24");
  // The first twenty are minutes 00 to 19, that is t24 down to t05. The five left over, t04 to
  // t00, keep their next run and are taken by the second claim.
  EXPECT_EQ(first.back().scheduledTaskId, "t05");
  auto second = must(claim_due_scheduled_tasks(database(), kNow, {}));
  ASSERT_EQ(second.size(), 5u);
  EXPECT_EQ(second.back().scheduledTaskId, "t00");
}

// Four schedulers claim the same ten due tasks at once. Whichever thread gets a task, the sum over
// all threads has to be ten, with no claim failing because another one holds the database.
TEST_F(ScheduledRunsTest, OverlappingDueClaimsGiveOneRunPerOccurrence) {
  for (int i = 0; i < 10; ++i) add_task(fmt::format("t{}", i), "2025-01-01T00:00:00+00:00");
  std::atomic<int> failures{0};
  std::atomic<int> queued{0};
  std::vector<std::thread> schedulers;
  for (int w = 0; w < 4; ++w) {
    schedulers.emplace_back([&] {
      // The result is checked by hand instead of with must, which throws on an error: an exception
      // leaving a thread's function would end the whole test program.
      auto runs = claim_due_scheduled_tasks(database(), kNow, {});
      if (!runs)
        ++failures;
      else
        queued += static_cast<int>(runs->size());
    });
  }
  for (auto& t : schedulers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(queued.load(), 10);
  // Counts the stored rows as well, since a run written twice but reported once would not show in
  // the sum above.
  EXPECT_EQ(text_of("SELECT count(*) FROM scheduled_task_runs"), "10");
}

TEST_F(ScheduledRunsTest, QueuedRunsOfATaskAreClaimedOneAtATimeInOrder) {
  add_task("t", std::nullopt);
  // Task id and time are given with spaces around them and stored trimmed. The task row is left
  // alone: queueing a run directly sets neither its next nor its last run.
  auto first = must(insert_queued_run(database(), " t ", " 2025-01-01T00:00:00+00:00 "));
  EXPECT_EQ(first.scheduledFor, "2025-01-01T00:00:00+00:00");
  auto second = must(insert_queued_run(database(), "t", "2025-01-02T00:00:00+00:00"));
  EXPECT_EQ(task_times("t"), "NULL|NULL");

  // A task has at most one run in progress. The second run stays blocked while the first is
  // claimed and while it is running, and is released only when the first is finished.
  EXPECT_EQ(claim_next("t")->id, first.id);
  EXPECT_EQ(claim_next("t"), std::nullopt);  // the first is claimed
  must(mark_scheduled_run_running(database(), first.id, "codex-turn-x"));
  EXPECT_EQ(claim_next("t"), std::nullopt);  // ... and now running
  auto running = must(get_scheduled_run(database(), first.id));
  EXPECT_EQ(running->codexTaskId, "codex-turn-x");
  // Both stamps come out equal because marking the run as running sets its start and its update
  // time to the same value.
  EXPECT_EQ(running->startedAt, running->updatedAt);

  // A blank error message counts as none, so the stored value is null and not two spaces.
  must(finish_scheduled_run(database(), first.id, "succeeded", std::string("  ")));
  auto finished = must(get_scheduled_run(database(), first.id));
  EXPECT_EQ(finished->status, "succeeded");
  EXPECT_EQ(finished->errorMessage, std::nullopt);
  EXPECT_TRUE(finished->finishedAt);
  EXPECT_EQ(claim_next("t")->id, second.id);
  // A task id that matches nothing is an empty answer, unlike the blank id below, which is an
  // error.
  EXPECT_EQ(claim_next("other"), std::nullopt);

  EXPECT_EQ(error_text(claim_next_scheduled_run(database(), " ")), "无效输入: 定时任务 ID 不能为空");
  EXPECT_EQ(error_text(insert_queued_run(database(), "t", " ")), "无效输入: 定时任务运行缺少必要字段");
  // Both texts are filled in, so they pass the check for blank input. It is the database that
  // refuses the unknown task, hence the Sqlite kind instead of an input message.
  auto unknown = insert_queued_run(database(), "nope", "x");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, AppError::Kind::Sqlite);
}

// Five runs are waiting, so each of the four claimers could find one. Exactly one may win, because
// the first claimed run blocks the others of the same task.
TEST_F(ScheduledRunsTest, ParallelClaimsOfOneTaskClaimOnlyOneRun) {
  add_task("t", std::nullopt);
  for (int i = 0; i < 5; ++i) must(insert_queued_run(database(), "t", fmt::format("2025-01-0{}", i + 1)));
  std::atomic<int> claimed{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> claimers;
  for (int w = 0; w < 4; ++w) {
    claimers.emplace_back([&] {
      auto run = claim_next_scheduled_run(database(), "t");
      if (!run)
        ++failures;
      else if (*run)
        ++claimed;
    });
  }
  for (auto& t : claimers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(claimed.load(), 1);
}

TEST_F(ScheduledRunsTest, ListsAreOrderedAndTheLimitIsBounded) {
  add_task("t", std::nullopt);
  // The three-digit counter is not a real second. It is padded so that the texts sort as the
  // numbers do, from 000 to 204.
  for (int i = 0; i < 205; ++i) must(insert_queued_run(database(), "t", fmt::format("2025-01-01T00:00:{:03}", i)));
  // The limit is brought into the range 1 to 200: 0 becomes 1, and 1000 becomes 200 although 205
  // runs exist.
  EXPECT_EQ(must(list_scheduled_runs(database(), "t", 0)).size(), 1u);
  EXPECT_EQ(must(list_scheduled_runs(database(), "t", 1000)).size(), 200u);
  auto three = must(list_scheduled_runs(database(), "t", 3));
  ASSERT_EQ(three.size(), 3u);
  // The latest scheduled time comes first, so the three are 204, 203 and 202, and three.back()
  // below is 202.
  EXPECT_EQ(three[0].scheduledFor, "2025-01-01T00:00:204");

  auto first = three.back();
  must(finish_scheduled_run(database(), first.id, "failed", std::string(" boom ")));
  EXPECT_EQ(must(get_scheduled_run(database(), first.id))->errorMessage, "boom");
  // One of 205 runs has ended, which leaves 204. That is more than 200, so the bound of the other
  // list does not apply here.
  EXPECT_EQ(must(list_active_scheduled_runs(database())).size(), 204u);
}

TEST_F(ScheduledRunsTest, OnlyAStillQueuedRunIsDeleted) {
  add_task("t", std::nullopt);
  auto first = must(insert_queued_run(database(), "t", "a"));
  auto second = must(insert_queued_run(database(), "t", "b"));
  // Claims "a", the earlier of the two, so that first is no longer queued while second still is.
  must(claim_next_scheduled_run(database(), "t"));
  EXPECT_EQ(error_text(delete_queued_run(database(), first.id)), "无效输入: 只能删除排队中的执行");
  EXPECT_TRUE(must(delete_queued_run(database(), " " + second.id + " ")));
  // Deleting the same run again is an error that says it does not exist, not a false answer.
  EXPECT_EQ(error_text(delete_queued_run(database(), second.id)), "无效输入: 定时任务运行不存在");
  EXPECT_EQ(error_text(delete_queued_run(database(), "")), "无效输入: 定时任务运行 ID 不能为空");
  // The ideographic space U+3000 is trimmed like an ordinary one, so this id counts as empty.
  EXPECT_EQ(error_text(get_scheduled_run(database(), "\u3000")), "无效输入: 定时任务运行 ID 不能为空");
}

TEST_F(ScheduledRunsTest, ARunGetsItsOwnConversationOnceAndLosesItAfterItEnded) {
  add_task("t", std::nullopt);
  auto run = must(insert_queued_run(database(), "t", "a"));
  // Run id, project and name are all trimmed, and the title is the fixed prefix followed by the
  // name. The new conversation's id is written into the run, as the next read shows.
  auto conversation = must(attach_scheduled_run_conversation(database(), " " + run.id + " ", " p1 ", " Report "));
  EXPECT_EQ(conversation.title, "定时任务：Report");
  EXPECT_EQ(must(get_scheduled_run(database(), run.id))->conversationId, conversation.id);

  EXPECT_EQ(error_text(attach_scheduled_run_conversation(database(), run.id, "p1", "Report")),
            "无效输入: 定时任务运行不存在或已有关联会话");
  // The second conversation stays behind.
  EXPECT_EQ(text_of("SELECT count(*) FROM conversations WHERE title = '定时任务：Report'"), "2");
  // The run already has a conversation, yet the message is about the project: blank input is
  // refused before the run's state is looked at.
  EXPECT_EQ(error_text(attach_scheduled_run_conversation(database(), run.id, " ", "x")),
            "无效输入: 定时任务运行缺少会话所属项目");

  must(mark_scheduled_run_running(database(), run.id, "codex-turn-r"));
  // The conversation may go only after the run has ended. Being cancelled counts as ended too, as
  // the next steps show.
  EXPECT_EQ(error_text(delete_scheduled_run_conversation(database(), run.id)),
            "无效输入: 只能删除已结束执行的专属会话");
  must(finish_scheduled_run(database(), run.id, "cancelled", std::nullopt));
  EXPECT_TRUE(must(delete_scheduled_run_conversation(database(), run.id)));
  auto after = must(get_scheduled_run(database(), run.id));
  ASSERT_TRUE(after);
  // The run itself outlives its conversation and merely loses the link, so its history stays
  // readable.
  EXPECT_EQ(after->conversationId, std::nullopt);
  // Two different refusals: this run exists but has no conversation any more, while "nope" is not
  // a run at all.
  EXPECT_EQ(error_text(delete_scheduled_run_conversation(database(), run.id)), "无效输入: 执行会话不存在或已删除");
  EXPECT_EQ(error_text(delete_scheduled_run_conversation(database(), "nope")), "无效输入: 定时任务运行不存在");
}

}  // namespace
}  // namespace mirevak::store

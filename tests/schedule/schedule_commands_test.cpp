/*
 * Runs the scheduled-task commands against the fixture's database and checks both their answers
 * and what they leave stored. The tests share one create input, a daily 09:00 task that varies in
 * its next run time. Expected successes are unwrapped with must, while an expected refusal is kept
 * as a result so that its error can be read and the store then searched for traces of the refused
 * call.
 */
#include <gtest/gtest.h>

#include "records/record.h"
#include "schedule/schedule_commands.h"
#include "store/store_test_support.h"
#include "store/turn_store_test_support.h"

namespace mirevak::schedule {
namespace {

using store::testing::must;

class ScheduleCommandsTest : public store::testing::TurnStoreTest {
 protected:
  records::ScheduledTaskCreateInput input(std::optional<std::string> next_run) const {
    records::ScheduledTaskCreateInput in;
    in.projectId = "p1";
    in.name = "report";
    in.prompt = "write it";
    in.scheduleKind = "daily";
    in.scheduleJson = R"({"time":"09:00"})";
    in.permissionMode = "safe";
    in.modelId = "m1";
    in.nextRunAt = std::move(next_run);
    return in;
  }
};

TEST_F(ScheduleCommandsTest, NextRunTimesAreStoredInUtcAndJunkIsRefused) {
  // An offset time stored as given would compare as text hours away from its
  // instant; it is stored in the scheduler's UTC form.
  auto created = must(scheduled_task_create(database(), input("2026-03-02T09:00:00+08:00")));
  EXPECT_EQ(created.nextRunAt, "2026-03-02T01:00:00+00:00");

  auto blank = must(scheduled_task_create(database(), input("  ")));
  EXPECT_FALSE(blank.nextRunAt);

  auto junk = scheduled_task_create(database(), input("next tuesday"));
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().display(), "无效输入: 定时任务下次执行时间无效");
  // The two tasks are the one with an offset time and the one with a blank time, so the junk input
  // inserted no row.
  EXPECT_EQ(must(scheduled_task_list(database())).tasks.size(), 2u);

  auto moved = must(scheduled_task_update(
      database(), records::ScheduledTaskUpdateInput{.taskId = created.id, .nextRunAt = "2026-03-03T08:30:00Z"}));
  EXPECT_EQ(moved.nextRunAt, "2026-03-03T08:30:00+00:00");
  // An empty time in an update keeps the stored one, whereas a blank time on create means no next
  // run.
  auto kept = must(scheduled_task_update(
      database(), records::ScheduledTaskUpdateInput{.taskId = created.id, .name = "renamed", .nextRunAt = ""}));
  EXPECT_EQ(kept.nextRunAt, "2026-03-03T08:30:00+00:00");
  EXPECT_EQ(kept.name, "renamed");
  auto refused = scheduled_task_update(
      database(), records::ScheduledTaskUpdateInput{.taskId = created.id, .name = "lost", .nextRunAt = "03/04/2026"});
  ASSERT_FALSE(refused);
  // The refused update also carried a valid name, so the old name shows that nothing of it was
  // applied.
  EXPECT_EQ(must(store::get_scheduled_task(database(), created.id))->name, "renamed");
}

TEST_F(ScheduleCommandsTest, ListAnswersAndRunLimits) {
  EXPECT_EQ(records::to_json(must(scheduled_task_list(database()))).dump(), R"({"tasks":[]})");
  auto task = must(scheduled_task_create(database(), input(std::nullopt)));
  // With 101 runs, one more than the default limit of 100, the default visibly cuts the list.
  for (int i = 0; i < 101; ++i) must(store::insert_queued_run(database(), task.id, "2026-01-01T00:00:00+00:00"));
  EXPECT_EQ(must(scheduled_task_list_runs(database(), task.id, std::nullopt)).size(), 100u);
  // A limit of 0 is raised to 1 rather than answering nothing.
  EXPECT_EQ(must(scheduled_task_list_runs(database(), task.id, 0)).size(), 1u);
  EXPECT_EQ(must(scheduled_task_list_runs(database(), task.id, 1000)).size(), 101u);
  // The id is matched exactly, and an unknown one gives an empty list, not an error.
  EXPECT_TRUE(must(scheduled_task_list_runs(database(), " " + task.id, std::nullopt)).empty());

  auto listed = records::to_json(must(scheduled_task_list(database())));
  ASSERT_EQ(listed["tasks"].size(), 1u);
  EXPECT_EQ(listed["tasks"][0]["id"], task.id);
  EXPECT_TRUE(must(scheduled_task_delete(database(), task.id)));
  EXPECT_FALSE(must(scheduled_task_delete(database(), task.id)));
}

}  // namespace
}  // namespace mirevak::schedule

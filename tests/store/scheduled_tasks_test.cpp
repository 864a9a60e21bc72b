// Scheduled tasks: create, update, list, delete, and the row sent to the page.

#include "store/scheduled_tasks.h"

#include <gtest/gtest.h>

#include "records/record.h"
#include "turn_store_test_support.h"

namespace mirevak::store {
namespace {

using records::ScheduledTaskCreateInput;
using records::ScheduledTaskUpdateInput;
using testing::error_text;
using testing::must;

// Fits the kind "daily" used below. Kind and schedule are checked together, so changing one of
// them in a test usually means changing the other.
const std::string kDaily = R"({"time":"08:30"})";

// A complete input that is accepted as it stands. Tests take a copy and change what they are
// about, so a refusal can only come from that change.
ScheduledTaskCreateInput daily_task() {
  // Designated initialisers have to follow the order in which the struct declares its fields, so a
  // new field goes in at its declared place.
  return ScheduledTaskCreateInput{
      .projectId = "p1",
      .name = "Report",
      .prompt = "Write the report",
      .scheduleKind = "daily",
      .scheduleJson = kDaily,
      .permissionMode = "full-auto",
      .modelId = "model-1",
      .nextRunAt = "2025-01-02T08:30:00+00:00",
      .workflowSkillPath = std::nullopt,
  };
}

class ScheduledTasksTest : public testing::TurnStoreTest {
 protected:
  // For creates that must succeed; tests of refused input call create_scheduled_task themselves to
  // see the error. The default argument is built anew for each call.
  ScheduledTaskRecord create(const ScheduledTaskCreateInput& input = daily_task()) const {
    return must(create_scheduled_task(database(), input));
  }
};

TEST_F(ScheduledTasksTest, CreateStoresTheCheckedInputAndAnswersTheJoinedRow) {
  auto input = daily_task();
  // Kind and name carry blanks that must be trimmed, U+3000 included. The schedule has odd spacing
  // that must survive, and the blank skill path has to turn into null.
  input.scheduleKind = " daily\u3000";
  input.name = " Report ";
  input.scheduleJson = R"( { "time" : "08:30" } )";
  input.workflowSkillPath = "  ";
  auto task = create(input);
  EXPECT_TRUE(task.id.starts_with("schedule-"));
  EXPECT_EQ(task.scheduleKind, "daily");
  EXPECT_EQ(task.name, "Report");
  EXPECT_EQ(task.scheduleJson, input.scheduleJson);  // byte for byte
  // Name and path of the project are not part of the input. They come from the project's row,
  // which the answer is joined with.
  EXPECT_EQ(task.projectName, "Project");
  EXPECT_EQ(task.projectPath, "/work/p1");
  EXPECT_EQ(task.workflowSkillPath, std::nullopt);
  EXPECT_TRUE(task.enabled);
  EXPECT_EQ(task.lastRunAt, std::nullopt);
  EXPECT_EQ(task.createdAt, task.updatedAt);
  // The schedule is sent as a string with escaped quotes, not as a nested object, and enabled as
  // true instead of the stored number.
  EXPECT_EQ(records::to_compact(task),
            R"({"id":")" + task.id +
                R"(","projectId":"p1","projectName":"Project","projectPath":"/work/p1",)"
                R"("name":"Report","prompt":"Write the report","scheduleKind":"daily",)"
                R"("scheduleJson":" { \"time\" : \"08:30\" } ","permissionMode":"full-auto","modelId":"model-1",)"
                R"("workflowSkillPath":null,"enabled":true,"nextRunAt":"2025-01-02T08:30:00+00:00","lastRunAt":null,)"
                R"("createdAt":")" +
                task.createdAt + R"(","updatedAt":")" + task.updatedAt + R"("})");
  // Reading the task back gives an equal record, so the answer of the create holds nothing that
  // was not stored.
  EXPECT_EQ(must(get_scheduled_task(database(), task.id)), task);

  // The next run is stored as given: absent is NULL, empty stays empty.
  input.nextRunAt.reset();
  EXPECT_EQ(create(input).nextRunAt, std::nullopt);
  input.nextRunAt = "";
  // This differs from the skill path above, where a blank text became null.
  EXPECT_EQ(create(input).nextRunAt, "");
}

TEST_F(ScheduledTasksTest, RefusedCreatesStoreNothing) {
  using Change = void (*)(ScheduledTaskCreateInput&);
  // The change is a plain function pointer, so the lambdas in the table must not capture anything.
  struct Case {
    const char* name;
    Change change;
    std::string error;
  };
  // The table also fixes the order of the checks. With name and model both blank, the general
  // message about missing fields wins; the message about the model appears only when the other
  // required fields are filled in.
  const std::vector<Case> cases = {
      {"blank name and model",
       [](ScheduledTaskCreateInput& i) {
         i.name = " ";
         i.modelId = " ";
       },
       "无效输入: 定时任务缺少必要字段"},
      {"blank project", [](ScheduledTaskCreateInput& i) { i.projectId = ""; }, "无效输入: 定时任务缺少必要字段"},
      {"blank model", [](ScheduledTaskCreateInput& i) { i.modelId = "\u3000"; }, "无效输入: 定时任务缺少模型"},
      {"unknown kind", [](ScheduledTaskCreateInput& i) { i.scheduleKind = "hourly"; },
       "无效输入: 不支持的定时任务频率"},
      {"empty mode", [](ScheduledTaskCreateInput& i) { i.permissionMode = " "; }, "无效输入: 不支持的定时任务权限模式"},
      {"bad schedule", [](ScheduledTaskCreateInput& i) { i.scheduleJson = R"({"time":"25:00"})"; },
       "无效输入: 定时任务执行时间无效"},
      {"unknown project", [](ScheduledTaskCreateInput& i) { i.projectId = "nope"; },
       "无效输入: 定时任务所属项目不存在"},
  };
  for (const auto& c : cases) {
    // Starts from a fresh valid input each time, so that no change carries over into the next
    // case.
    auto input = daily_task();
    c.change(input);
    EXPECT_EQ(error_text(create_scheduled_task(database(), input)), c.error) << c.name;
  }
  // Checked once after the loop: a single row left by one of the cases would make the count differ
  // from 0.
  EXPECT_EQ(text_of("SELECT count(*) FROM scheduled_tasks"), "0");
}

TEST_F(ScheduledTasksTest, UpdateChangesOnlyTheGivenFields) {
  auto task = create();
  // Blank texts keep the stored values; only updated_at moves.
  auto same = must(update_scheduled_task(database(), {.taskId = " " + task.id + " ", .name = "  ", .modelId = " "}));
  // Blank name and model mean "not given" in an update, although a create refuses them.
  EXPECT_EQ(same.name, "Report");
  EXPECT_EQ(same.modelId, "model-1");
  EXPECT_EQ(same.nextRunAt, task.nextRunAt);
  // Not strictly greater, since create and update may fall on the same stamp.
  EXPECT_GE(same.updatedAt, task.updatedAt);
  EXPECT_EQ(same.createdAt, task.createdAt);

  // Kind and schedule change in one call here, because the new pair has to fit together: a weekly
  // task needs the weekday that the daily document lacks.
  auto changed = must(update_scheduled_task(database(), {.taskId = task.id,
                                                         .name = " Daily report ",
                                                         .scheduleKind = "weekly",
                                                         .scheduleJson = R"({"time":"09:00","weekday":1})",
                                                         .permissionMode = " safe ",
                                                         .nextRunAt = "2025-01-06T09:00:00+00:00",
                                                         .enabled = false}));
  EXPECT_EQ(changed.name, "Daily report");
  EXPECT_EQ(changed.scheduleKind, "weekly");
  EXPECT_EQ(changed.permissionMode, "safe");
  EXPECT_FALSE(changed.enabled);
  EXPECT_EQ(changed.nextRunAt, "2025-01-06T09:00:00+00:00");

  // A change of kind alone is checked against the stored document.
  EXPECT_EQ(error_text(update_scheduled_task(database(), {.taskId = task.id, .scheduleKind = "once"})),
            "无效输入: 单次执行时间无效");
  // Unlike name and model, a blank permission mode is not taken as "not given" but refused as
  // unsupported.
  EXPECT_EQ(error_text(update_scheduled_task(database(), {.taskId = task.id, .permissionMode = ""})),
            "无效输入: 不支持的定时任务权限模式");
  EXPECT_EQ(error_text(update_scheduled_task(database(), {.taskId = " "})), "无效输入: 定时任务 ID 不能为空");
  EXPECT_EQ(error_text(update_scheduled_task(database(), {.taskId = "nope"})), "无效输入: 定时任务不存在");
  // The refused changes left the row as it was: still weekly, not once.
  EXPECT_EQ(must(get_scheduled_task(database(), task.id))->scheduleKind, "weekly");
}

TEST_F(ScheduledTasksTest, ListPutsEnabledTasksFirstAndThoseWithoutANextRunFirstAmongThem) {
  // A task is created enabled, since the create input used here sets no such field. A disabled one
  // therefore takes a second step through the update.
  auto make = [&](const char* name, std::optional<std::string> next, bool enabled) {
    auto input = daily_task();
    input.name = name;
    input.nextRunAt = std::move(next);
    auto task = create(input);
    if (!enabled) must(update_scheduled_task(database(), {.taskId = task.id, .enabled = false}));
  };
  // The order of creation differs from the expected order, and "disabled" has the earliest next
  // run of all, so it can come last only because it is disabled.
  make("late", "2025-03-01T00:00:00+00:00", true);
  make("disabled", "2025-01-01T00:00:00+00:00", false);
  make("early", "2025-02-01T00:00:00+00:00", true);
  make("no-next", std::nullopt, true);
  // A task whose project row is gone (foreign keys off) is not listed.
  sql("PRAGMA foreign_keys = OFF; INSERT INTO scheduled_tasks (id, project_id, name, prompt, schedule_kind,"
      " schedule_json, created_at, updated_at) VALUES ('orphan', 'gone', 'o', 'o', 'daily', '{}', 't', 't')");

  std::vector<std::string> names;
  for (const auto& task : must(list_scheduled_tasks(database()))) names.push_back(task.name);
  // Within the enabled tasks the order is by next run, ascending. SQLite sorts NULL before every
  // text, which puts "no-next" ahead of February and March.
  EXPECT_EQ(names, (std::vector<std::string>{"no-next", "early", "late", "disabled"}));
}

TEST_F(ScheduledTasksTest, DeleteRemovesTheTaskWithItsRuns) {
  auto task = create();
  // The run is written with plain SQL, so this test depends only on the task functions and the
  // tables.
  sql("INSERT INTO scheduled_task_runs (id, scheduled_task_id, scheduled_for, status, created_at, updated_at)"
      " VALUES ('r1', '" +
      task.id + "', 't', 'queued', 't', 't')");
  // An unknown id is answered with false and is not an error; the known one gives true.
  EXPECT_FALSE(must(delete_scheduled_task(database(), "unknown")));
  EXPECT_TRUE(must(delete_scheduled_task(database(), task.id)));
  // No run may stay behind without its task. The count covers the whole table, which held just
  // this one row.
  EXPECT_EQ(text_of("SELECT count(*) FROM scheduled_task_runs"), "0");
  EXPECT_EQ(must(get_scheduled_task(database(), task.id)), std::nullopt);
}

TEST_F(ScheduledTasksTest, ARowOfTheWrongKindFailsTheRead) {
  auto task = create();
  // SQLite keeps a text that does not look like a number even in an integer column, so the update
  // itself succeeds and the mismatch shows only on reading.
  sql("UPDATE scheduled_tasks SET enabled = 'yes' WHERE id = '" + task.id + "'");
  auto listed = list_scheduled_tasks(database());
  // One bad row fails the whole list instead of being skipped or read as some default value.
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, AppError::Kind::Sqlite);
}

}  // namespace
}  // namespace mirevak::store

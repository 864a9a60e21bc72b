// The scheduled-task commands through the running program: the scheduler
// it starts, the page's next run time stored in UTC, and a manual run that
// cannot reach the model gateway without a login.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "headless_process.h"

namespace mirevak::e2e {
namespace {

TEST(ScheduledTaskCommands, TasksAndManualRunsThroughTheProgram) {
  std::filesystem::path home = std::filesystem::temp_directory_path() / ("mv-sched-e2e-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / "project");
  {
    HeadlessProcess process(home);
    Reply project = process.request("project_add", {{"name", "Demo"}, {"path", (home / "project").string()}});
    ASSERT_TRUE(project.ok) << project.error;
    const std::string project_id = project.value["id"];

    Json input = {{"projectId", project_id},
                  {"name", " nightly "},
                  {"prompt", "tidy up"},
                  {"scheduleKind", "daily"},
                  {"scheduleJson", R"({"time":"09:00"})"},
                  {"permissionMode", "confirm"},
                  {"modelId", "gpt-x"},
                  {"nextRunAt", "2099-03-02T09:00:00+08:00"}};
    Reply created = process.request("scheduled_task_create", {{"input", input}});
    ASSERT_TRUE(created.ok) << created.error;
    EXPECT_EQ(created.value["name"], "nightly");
    EXPECT_EQ(created.value["nextRunAt"], "2099-03-02T01:00:00+00:00");
    const std::string task_id = created.value["id"];

    input["nextRunAt"] = "soon";
    EXPECT_EQ(process.request("scheduled_task_create", {{"input", input}}).error, "无效输入: 定时任务下次执行时间无效");
    Reply listed = process.request("scheduled_task_list");
    ASSERT_TRUE(listed.ok);
    ASSERT_EQ(listed.value["tasks"].size(), 1u);

    // Without a login the gateway gives no model: the run is recorded as
    // failed and the command answers its reason.
    Reply run = process.request("scheduled_task_run_now", {{"taskId", task_id}});
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.error, "读取默认网关模型失败: 当前未登录，请先登录");
    Reply runs = process.request("scheduled_task_list_runs", {{"taskId", task_id}});
    ASSERT_TRUE(runs.ok) << runs.error;
    ASSERT_EQ(runs.value.size(), 1u);
    EXPECT_EQ(runs.value[0]["status"], "failed");
    EXPECT_EQ(runs.value[0]["errorMessage"], run.error);

    EXPECT_EQ(process.request("scheduled_task_run_now", {{"taskId", "nope"}}).error, "定时任务不存在");
    EXPECT_EQ(process.request("scheduled_task_list_runs", {{"taskId", task_id}, {"limit", -1}}).ok, false);
    EXPECT_EQ(process.request("scheduled_task_delete", {{"taskId", task_id}}).value, true);
    EXPECT_EQ(process.close_input_and_wait(), 0);
  }
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace mirevak::e2e

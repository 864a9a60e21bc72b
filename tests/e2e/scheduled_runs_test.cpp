// Scheduled runs through the running program, signed in against the fake
// member service with the fake Codex app-server as the system's "codex": a
// manual run becomes a turn in a conversation of its own with the task's
// gateway model and permission mode, and the run follows its turn to
// succeeded or failed; a run cut off by a crash fails as interrupted at the
// next start, whose first tick also claims a task that fell due meanwhile.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_codex_turns.h"
#include "fakes/fake_service.h"
#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using store::testing::exec;
using store::testing::raw_connection;
using store::testing::single_text;
using testing::envelope;
using testing::FakeService;
using testing::ScriptedReply;

constexpr const char* kConversationCreated = "scheduled-task-conversation-created";
constexpr const char* kLongAgo = "2000-01-01T00:00:00+00:00";

class ScheduledTaskRunsTest : public ::testing::Test {
 protected:
  ScheduledTaskRunsTest() {
    fs::create_directories(project());
    // The gateway lists two models; the task asks for the second.
    service.set_reply(
        "GET", "/api/models",
        ScriptedReply{200, R"({"models": [{"id": "m1", "label": "One"}, {"id": "m2", "label": "Two"}]})"});
    service.set_reply("POST", "/member/auth/login",
                      envelope(200, "ok",
                               Json{{"token", "tok.en.x"},
                                    {"region", "CN"},
                                    {"memberId", 1},
                                    {"apiKey", "key-1"},
                                    {"username", "li"},
                                    {"id", 1}}));
  }

  fs::path project() const { return home.path() / "project"; }
  fs::path database_file() const { return home.path() / "mirevakvorn" / "mirevakvorn.sqlite"; }

  std::map<std::string, std::string> environment() const {
    auto env = codex.environment();
    env["MIREVAK_API_BASE_URL"] = service.base_url();
    env["MIREVAK_GATEWAY_MODELS_URL"] = service.base_url() + "/api/models";
    env["MIREVAK_GATEWAY_API_BASE_URL"] = "http://127.0.0.1:9/api/v1/";
    return env;
  }

  static Json ok(HeadlessProcess& process, const std::string& cmd, const Json& args = Json::object()) {
    Reply reply = process.request(cmd, args);
    EXPECT_TRUE(reply.ok) << cmd << " " << args << ": " << reply.error;
    return reply.value;
  }

  // Starts a run of the task at once and answers it once its conversation
  // was announced.
  static Json run_now(HeadlessProcess& process, const std::string& task_id) {
    const std::size_t seen = process.events().size();
    Json run = ok(process, "scheduled_task_run_now", {{"taskId", task_id}});
    EXPECT_EQ(run["status"], "running") << run;
    bool announced = false;
    for (std::size_t i = seen; i < process.events().size(); ++i) {
      const Json& e = process.events()[i];
      if (e["event"] == kConversationCreated && e["payload"]["conversationId"] == run["conversationId"])
        announced = true;
    }
    EXPECT_TRUE(announced) << run;
    return run;
  }

  // The task's runs, the latest scheduled first.
  static Json runs(HeadlessProcess& process, const std::string& task_id) {
    return ok(process, "scheduled_task_list_runs", {{"taskId", task_id}});
  }

  static Json find_run(const Json& runs, const Json& run_id) {
    for (const auto& run : runs)
      if (run["id"] == run_id) return run;
    ADD_FAILURE() << "no run " << run_id;
    return Json::object();
  }

  std::string query(const std::string& sql) const {
    auto connection = raw_connection(database_file());
    return single_text(connection, sql);
  }

  store::testing::TempDir home;
  FakeCodex codex{home.path()};
  FakeService service;
};

TEST_F(ScheduledTaskRunsTest, RunsBecomeTurnsAndFollowThemUntilACrashInterruptsOne) {
  std::string task_id;
  std::string project_id;
  std::vector<Json> started;
  {
    codex.play(scenario(kSucceeds));
    HeadlessProcess process(home.path(), environment());
    ok(process, "mirevak_auth_login", {{"payload", {{"username", "li"}, {"password", "pw"}}}});
    project_id = ok(process, "project_add", {{"name", "Demo"}, {"path", project().string()}})["id"];
    const Json input = {{"projectId", project_id},
                        {"name", " nightly "},
                        {"prompt", "tidy up"},
                        {"scheduleKind", "daily"},
                        {"scheduleJson", R"({"time":"09:00"})"},
                        {"permissionMode", "safe"},
                        {"modelId", "m2"},
                        {"nextRunAt", "2099-01-01T09:00:00+00:00"}};
    task_id = ok(process, "scheduled_task_create", {{"input", input}})["id"];

    // Each run gets a conversation of its own in the task's project.
    started.push_back(run_now(process, task_id));
    const std::string conversation = started[0]["conversationId"];
    EXPECT_EQ(query("SELECT project_id || ' ' || title FROM conversations WHERE id = '" + conversation + "'"),
              project_id + " 定时任务：nightly");
    EXPECT_EQ(finalized(process, started[0]["codexTaskId"].get<std::string>()).at("params").at("status"), "succeeded");

    // The next run settles the last one by its turn, which the agent now
    // fails; each runs with the task's permission mode of the moment.
    codex.play(scenario(kFails, "thread-2"));
    ok(process, "scheduled_task_update", {{"input", {{"taskId", task_id}, {"permissionMode", "confirm"}}}});
    started.push_back(run_now(process, task_id));
    EXPECT_EQ(find_run(runs(process, task_id), started[0]["id"])["status"], "succeeded");
    EXPECT_EQ(finalized(process, started[1]["codexTaskId"].get<std::string>()).at("params").at("status"), "failed");

    codex.play(scenario(kHangs, "thread-3"));
    ok(process, "scheduled_task_update", {{"input", {{"taskId", task_id}, {"permissionMode", "full-auto"}}}});
    started.push_back(run_now(process, task_id));
    const Json failed = find_run(runs(process, task_id), started[1]["id"]);
    EXPECT_EQ(failed["status"], "failed");
    EXPECT_EQ(failed["errorMessage"], "Codex 任务未成功完成");
    process.wait_for_event([&](const Json& e) {
      return is_turn_event(e) && e["payload"]["taskId"] == started[2]["codexTaskId"] &&
             e["payload"]["method"] == "item/agentMessage/delta";
    });
    process.kill_now();
  }

  std::set<std::string> conversations;
  for (const auto& run : started) conversations.insert(run["conversationId"].get<std::string>());
  EXPECT_EQ(conversations.size(), 3u);
  const auto threads = codex.sent("thread/start");
  const auto turns = codex.sent("turn/start");
  ASSERT_EQ(threads.size(), 3u);
  ASSERT_EQ(turns.size(), 3u);
  struct Access {
    const char* sandbox;
    const char* approval;
    const char* policy;
  };
  const Access expected[] = {{"read-only", "never", "readOnly"},
                             {"workspace-write", "on-request", "workspaceWrite"},
                             {"danger-full-access", "never", "dangerFullAccess"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(threads[i]["model"], "m2") << i;
    EXPECT_EQ(threads[i]["cwd"], project().string()) << i;
    EXPECT_EQ(threads[i]["sandbox"], expected[i].sandbox) << i;
    EXPECT_EQ(threads[i]["approvalPolicy"], expected[i].approval) << i;
    EXPECT_EQ(turns[i]["sandboxPolicy"]["type"], expected[i].policy) << i;
    EXPECT_EQ(turns[i]["input"].back()["text"], "tidy up") << i;
  }

  // The task fell due while the program was down: the first tick after the
  // restart fails the cut-off run and then claims the task once.
  {
    auto connection = raw_connection(database_file());
    exec(connection, std::string("UPDATE scheduled_tasks SET next_run_at = '") + kLongAgo + "'");
  }
  codex.play(scenario(kSucceeds, "thread-4"));
  HeadlessProcess process(home.path(), environment());
  const Json created = process.wait_for_event([](const Json& e) { return e["event"] == kConversationCreated; });
  Json listed = runs(process, task_id);
  ASSERT_EQ(listed.size(), 4u);
  const Json interrupted = find_run(listed, started[2]["id"]);
  EXPECT_EQ(interrupted["status"], "failed");
  EXPECT_EQ(interrupted["errorMessage"], "定时任务执行已中断");
  const Json due = listed.back();
  EXPECT_EQ(due["scheduledFor"], kLongAgo);
  EXPECT_EQ(created["payload"], (Json{{"projectId", project_id}, {"conversationId", due["conversationId"]}}));
  const Json task = ok(process, "scheduled_task_list")["tasks"][0];
  EXPECT_GT(task["nextRunAt"].get<std::string>(), due["createdAt"].get<std::string>());

  // The due run's turn runs in the conversation announced for it.
  const Json finished = process.wait_for_event(
      [](const Json& e) { return is_turn_event(e) && e["payload"]["method"] == "mirevak/codex/turnFinalized"; });
  EXPECT_EQ(finished["payload"]["conversationId"], due["conversationId"]);
  EXPECT_EQ(finished["payload"]["params"]["status"], "succeeded");
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

}  // namespace
}  // namespace mirevak::e2e

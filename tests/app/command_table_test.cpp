#include "app/commands/command_table.h"

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/configuration/settings.h"
#include "base/async/runtime.h"
#include "base/fs.h"
#include "commands/binding.h"
#include "temp_home.h"
#include "test_app_services.h"

namespace mirevak::app {
namespace {

std::string invalid(const std::string& key, const std::string& name, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + name + "`: " + reason;
}

std::string missing(const std::string& key, const std::string& name) {
  return invalid(key, name, "command " + name + " missing required key " + key);
}

class CommandTableTest : public ::testing::Test {
 protected:
  // The answer of one call: the JSON value, or the error's display text.
  struct Outcome {
    bool ok = false;
    Json value;
    std::string error;
  };

  Outcome call(const std::string& name, Json args = Json::object()) {
    auto promise = std::make_shared<std::promise<Result<Json>>>();
    auto answered = promise->get_future();
    dispatcher.dispatch(Call{name, std::move(args)}, [promise](Result<Json> r) { promise->set_value(std::move(r)); });
    Result<Json> result = answered.get();
    if (result) return Outcome{true, json::read_prewritten(std::move(*result)), {}};
    return Outcome{false, {}, result.error().display()};
  }

  // Store commands that reach their body open the database in a folder of
  // this test's own.
  CommandTableTest() {
    env.set("APP_TEST_HOME", home.path().string());
    env.set("HOME", home.path().string());
    app.services.config_dir = home / "mirevakvorn";
  }

  testing::TempDir home;
  testing::ScopedEnv env;
  TestAppServices app;
  Dispatcher dispatcher{command_table(app.services), app.runtime};
};

// The commands' names and where they run.
std::vector<CommandInfo> infos_of(const std::vector<CommandEntry>& table) {
  std::vector<CommandInfo> out;
  for (const auto& entry : table) out.push_back(CommandInfo{entry.name, entry.runs});
  return out;
}

TEST(CommandInfos, ListsEveryCommandOnceWithThoseThatRunOnTheMainThread) {
  TestAppServices app;
  const auto infos = infos_of(command_table(app.services));
  ASSERT_EQ(infos.size(), 120u);

  std::set<std::string_view> names;
  std::set<std::string_view> main_thread;
  for (const auto& info : infos) {
    names.insert(info.name);
    if (info.runs == RunsOn::MainThread) main_thread.insert(info.name);
  }
  EXPECT_EQ(names.size(), 120u) << "a name is listed twice";
  EXPECT_EQ(main_thread, (std::set<std::string_view>{
                             "codex_set_ui_language",
                             "mirevak_get_base_url",
                             "mirevak_notification_stream_start",
                             "mirevak_notification_stream_stop",
                             "recording_open_folder",
                             "recording_start",
                             "recording_status",
                             "startup_resource_retry",
                             "startup_resource_status",
                             "get_runtime_diagnostics",
                             "prepare_update_restart",
                             "renderer_health_ping",
                         }));
}

TEST(CommandInfos, EveryEntryCarriesTheBodyForWhereItRuns) {
  TestAppServices app;
  for (const auto& entry : command_table(app.services)) {
    if (entry.runs == RunsOn::Task) {
      EXPECT_TRUE(entry.task_body) << entry.name;
    } else {
      EXPECT_TRUE(entry.main_body) << entry.name;
    }
  }
}

// Without arguments every command answers exactly once: commands whose
// arguments are all optional reach the body, the others name a key they miss.
TEST_F(CommandTableTest, EveryCommandAnswersACallWithoutArguments) {
  for (const auto& info : infos_of(command_table(app.services))) {
    std::string name(info.name);
    // These two restart the application; they have tests of their own.
    if (name == "restart_app" || name == "prepare_update_restart") continue;
    // This one waits for the main thread, which this fixture does not run;
    // the tray's tests drive it.
    if (name == "update_tray_menu") continue;
    Outcome out = call(name);
    if (out.ok) continue;
    std::string prefix = "invalid args `";
    // Any other text is the body's own answer (or says it is not built yet).
    if (out.error.rfind(prefix, 0) != 0) continue;
    std::string key = out.error.substr(prefix.size(), out.error.find('`', prefix.size()) - prefix.size());
    EXPECT_EQ(out.error, missing(key, name));
  }
}

TEST_F(CommandTableTest, UnknownNamesAreNotFound) {
  for (std::string name : {"no_such_command", "Project_list", "PROJECT_LIST", "project_list ", " project_list", ""}) {
    Outcome out = call(name);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, "Command " + name + " not found");
  }
}

struct ArgCase {
  const char* name;
  const char* args;      // JSON text of the argument object
  std::string expected;  // the error text
};

TEST_F(CommandTableTest, ArgumentsAreReadInOrderWithTheReadersTexts) {
  const std::vector<ArgCase> cases = {
      {"codex_turn_submit", R"({})", missing("input", "codex_turn_submit")},
      {"codex_turn_submit", R"({"input": null})",
       invalid("input", "codex_turn_submit", "invalid type: null, expected struct CodexTurnSubmitInput")},
      {"codex_turn_submit", R"({"input": 5})",
       invalid("input", "codex_turn_submit", "invalid type: integer `5`, expected struct CodexTurnSubmitInput")},
      {"codex_turn_submit", R"({"input": {"conversationId": "c"}})",
       invalid("input", "codex_turn_submit", "missing field `cwd`")},
      {"conversation_append_message", R"({"conversationId": "c", "role": 7, "content": "x"})",
       invalid("role", "conversation_append_message", "invalid type: integer `7`, expected a string")},
      // The first bad argument in reading order is the one reported.
      {"project_add", R"({"path": 1, "name": 2})",
       invalid("name", "project_add", "invalid type: integer `2`, expected a string")},
      {"project_add", R"({"name": "n"})", missing("path", "project_add")},
      // Keys are exact: snake_case is not camelCase.
      {"project_delete", R"({"project_id": "p"})", missing("projectId", "project_delete")},
      {"project_delete", R"(["p"])", missing("projectId", "project_delete")},
      {"conversation_create", R"({"projectId": "p", "title": 3})",
       invalid("title", "conversation_create", "invalid type: integer `3`, expected a string")},
      {"project_create", R"({"workflowSkillPaths": ["a", 1]})",
       invalid("workflowSkillPaths", "project_create", "invalid type: integer `1`, expected a string")},
      {"conversation_list_message_page", R"({"conversationId": "c", "beforeCursor": {"createdAt": "t"}})",
       invalid("beforeCursor", "conversation_list_message_page", "missing field `id`")},
      {"conversation_list_message_page", R"({"conversationId": "c", "limit": -1})",
       invalid("limit", "conversation_list_message_page", "invalid value: integer `-1`, expected u32")},
      {"conversation_list_user_prompt_history", R"({"conversationId": "c", "limit": 1.5})",
       invalid("limit", "conversation_list_user_prompt_history", "invalid type: floating point `1.5`, expected u32")},
      {"conversation_upsert_task_state",
       R"({"conversationId": "c", "taskId": "t", "status": "s", "lastEventSeq": "1"})",
       invalid("lastEventSeq", "conversation_upsert_task_state", "invalid type: string \"1\", expected i64")},
      {"mirevak_member_get_transactions", R"({"aiChatFilter": 256})",
       invalid("aiChatFilter", "mirevak_member_get_transactions", "invalid value: integer `256`, expected u8")},
      {"mirevak_announcement_list_unread", R"({"client": "c", "lang": "zh", "pageNum": 4294967296})",
       invalid("pageNum", "mirevak_announcement_list_unread", "invalid value: integer `4294967296`, expected u32")},
      {"mirevak_notification_stream_stop", R"({"generation": -1})",
       invalid("generation", "mirevak_notification_stream_stop", "invalid value: integer `-1`, expected u64")},
      {"mirevak_pay_create_wechat_qrcode", R"({"memberId": "1", "amountYuan": "9.9"})",
       invalid("amountYuan", "mirevak_pay_create_wechat_qrcode", "invalid type: string \"9.9\", expected f64")},
      {"set_auto_launch", R"({"enabled": null})",
       invalid("enabled", "set_auto_launch", "invalid type: null, expected a boolean")},
      {"project_run_drama_canvas_action", R"({"projectId": "p", "action": "a"})",
       missing("payload", "project_run_drama_canvas_action")},
      // Record arguments answer their record reader's text.
      {"save_settings", R"({"settings": {"showInTray": "yes"}})",
       invalid("settings", "save_settings", "invalid type: string \"yes\", expected a boolean")},
      {"mirevak_auth_login", R"({"payload": "user"})",
       invalid("payload", "mirevak_auth_login",
               "invalid type: string \"user\", expected struct MirevakPasswordLoginRequest")},
      {"project_start_supplement_task", R"({"projectId": "p", "request": []})",
       invalid("request", "project_start_supplement_task",
               "invalid length 0, expected struct StartSupplementTaskRequest with 14 elements")},
  };
  for (const auto& c : cases) {
    Outcome out = call(c.name, Json::parse(c.args));
    EXPECT_FALSE(out.ok) << c.name << " " << c.args;
    EXPECT_EQ(out.error, c.expected) << c.name << " " << c.args;
  }
}

// Calls whose arguments read fine reach the body: a project command's, which
// wants the project first, or a member command's, which wants a login.
TEST_F(CommandTableTest, WellFormedArgumentsReachTheBody) {
  const std::string not_signed_in = "当前未登录，请先登录";
  const std::string no_project = "无效输入: 项目不存在";
  struct Case {
    const char* name;
    const char* args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Extra keys are ignored.
      {"project_reset_drama_workbench", R"({"projectId": "p", "project_id": 1, "extra": [1, 2]})", no_project},
      // Optional arguments: absent, null and given.
      {"project_ensure_drama_workspace", R"({"projectId": "p"})", no_project},
      {"project_ensure_drama_workspace", R"({"projectId": "p", "projectName": null})", no_project},
      {"mirevak_member_get_transactions", R"({"aiChatFilter": 255, "pageNum": 4294967295})", not_signed_in},
      // Integers are read by range, and a float takes a whole number too.
      {"mirevak_pay_create_wechat_qrcode", R"({"memberId": "1", "amountYuan": 10})", not_signed_in},
      // A free JSON value takes null as a value.
      {"project_run_redraw_canvas_action", R"({"projectId": "p", "action": "a", "payload": null})", no_project},
  };
  for (const Case& c : cases) {
    Outcome out = call(c.name, Json::parse(c.args));
    EXPECT_FALSE(out.ok) << c.name << " " << c.args;
    EXPECT_EQ(out.error, c.expected) << c.name << " " << c.args;
  }
  // The turn commands have bodies; without the setup step no supervisor runs.
  Outcome submitted = call("codex_turn_submit", Json::parse(R"({"input": {"conversationId": "c", "cwd": "/w",
      "content": "hi", "attachments": [], "selectedSkills": [], "clientRequestId": "r"}})"));
  EXPECT_EQ(submitted.error, "TurnSupervisor is not started");
  // So do the agent commands; without the setup step there is no agent client.
  EXPECT_EQ(call("codex_chat_once", Json::parse(R"({"cwd": "/w", "prompt": "hi"})")).error,
            "Codex agent client is not ready yet");
  EXPECT_EQ(call("codex_cancel_active").value, false);
  EXPECT_EQ(call("codex_set_ui_language", Json{{"language", "en"}}).value, "en-US");
  EXPECT_EQ(call("codex_set_ui_language", Json{{"language", "zh"}}).value, "zh-CN");
  // So have the scheduled-task commands; an optional limit reads absent,
  // null and given alike.
  for (const char* args :
       {R"({"taskId": "t", "limit": 0})", R"({"taskId": "t", "limit": null})", R"({"taskId": "t"})"}) {
    Outcome runs = call("scheduled_task_list_runs", Json::parse(args));
    EXPECT_TRUE(runs.ok) << args << " " << runs.error;
    EXPECT_EQ(runs.value, Json::array()) << args;
  }
}

// The shell's own commands reach their bodies: the headless host cancels
// every picker, and the settings and models files live in the test home.
TEST_F(CommandTableTest, ShellCommandsAnswerFromTheirBodies) {
  EXPECT_EQ(call("pick_native_files", Json::parse(R"({"title": null, "fileTypes": ["png"]})")).value, Json::array());
  EXPECT_EQ(call("pick_native_project_directory").value, Json(nullptr));
  EXPECT_EQ(call("get_custom_models").value, Json::array());
  Outcome saved = call("save_settings", Json::parse(R"({"settings": {"showInTray": false}})"));
  ASSERT_TRUE(saved.ok) << saved.error;
  Outcome settings = call("get_settings");
  ASSERT_TRUE(settings.ok) << settings.error;
  EXPECT_EQ(settings.value.at("showInTray"), false);
  EXPECT_TRUE(call("mirevak_get_base_url").value.is_string());
  EXPECT_EQ(call("delete_custom_model", Json{{"id", " "}}).error, "无效输入: 模型 ID 不能为空");
}

// Saving back the record get_settings answered stores the effective
// workspace folder in the file (never the log folder); a folder another
// process stored meanwhile is kept.
TEST_F(CommandTableTest, SavingBackTheShownSettingsStoresTheEffectiveWorkspaceFolder) {
  const std::filesystem::path file = settings_cache().file();
  std::filesystem::remove(file);
  auto stored = [&] { return Json::parse(base::read_file(file).value()); };
  Outcome shown = call("get_settings");
  ASSERT_TRUE(shown.ok) << shown.error;
  ASSERT_TRUE(shown.value.at("workspaceDir").is_string());
  ASSERT_TRUE(call("save_settings", Json{{"settings", shown.value}}).ok);
  EXPECT_EQ(stored().value("workspaceDir", Json()), shown.value.at("workspaceDir"));
  EXPECT_FALSE(stored().contains("appLogDir"));

  shown = call("get_settings");
  Json elsewhere = stored();
  elsewhere["workspaceDir"] = (home / "moved").string();
  ASSERT_TRUE(base::atomic_write(file, elsewhere.dump()));
  ASSERT_TRUE(call("save_settings", Json{{"settings", shown.value}}).ok);
  EXPECT_EQ(stored().value("workspaceDir", Json()), (home / "moved").string());
}

// The store commands read the same argument forms and hand them to the
// store: its answers and its own error texts come back, never the
// argument error.
TEST_F(CommandTableTest, StoreCommandsPassWellFormedArgumentsToTheStore) {
  const std::string foreign_key = "SQLite 错误: FOREIGN KEY constraint failed";
  const Json empty_page = Json::parse(R"({"messages": [], "beforeCursor": null, "hasMore": false, "totalCount": 0})");
  const Json empty_later_page =
      Json::parse(R"({"messages": [], "beforeCursor": null, "hasMore": false, "totalCount": null})");
  struct StoreCase {
    const char* name;
    const char* args;
    std::optional<Json> value;  // the answer, or none when `error` is expected
    std::string error;
  };
  const std::vector<StoreCase> cases = {
      {"conversation_create", R"({"projectId": "p"})", std::nullopt, foreign_key},
      {"conversation_create", R"({"projectId": "p", "title": null, "workflowSkillPath": null})", std::nullopt,
       foreign_key},
      {"conversation_list_message_page", R"({"conversationId": "c", "beforeCursor": null, "limit": null})", empty_page,
       ""},
      {"conversation_list_message_page",
       R"({"conversationId": "c", "beforeCursor": {"createdAt": "t", "id": "m"}, "limit": 0})", empty_later_page, ""},
      {"conversation_upsert_task_state", R"({"conversationId": "c", "taskId": "t", "status": "s", "lastEventSeq": -3})",
       std::nullopt, foreign_key},
      {"conversation_get_latest_task_state", R"({"conversationId": " "})", std::nullopt, "无效输入: 会话 ID 不能为空"},
      {"project_list_conversations", R"({"projectId": "p", "includeArchived": null})", Json::array(), ""},
      {"conversation_get_draft", R"({"projectId": "p"})", Json(nullptr), ""},
  };
  for (const auto& c : cases) {
    Outcome out = call(c.name, Json::parse(c.args));
    if (c.value) {
      EXPECT_TRUE(out.ok) << c.name << " " << c.args << ": " << out.error;
      EXPECT_EQ(out.value, *c.value) << c.name << " " << c.args;
    } else {
      EXPECT_FALSE(out.ok) << c.name << " " << c.args;
      EXPECT_EQ(out.error, c.error) << c.name << " " << c.args;
    }
  }
  EXPECT_TRUE(std::filesystem::exists(home / "mirevakvorn" / "mirevakvorn.sqlite"));
}

TEST_F(CommandTableTest, MainThreadCommandsAnswerBeforeDispatchReturns) {
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"mirevak_notification_stream_stop", Json::object()},
           {"mirevak_notification_stream_stop", Json{{"generation", 1}}},
           // prepare_update_restart is left out: it sets the process's
           // quitting flag for good, which later tests in this process
           // would see; the end-to-end tests call it in a process of its own.
       }) {
    bool answered = false;
    dispatcher.dispatch(Call{name, args}, [&](const Result<Json>&) { answered = true; });
    EXPECT_TRUE(answered) << name;
  }
}

}  // namespace
}  // namespace mirevak::app

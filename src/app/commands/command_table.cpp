#include "app/commands/command_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/auto_launch.h"
#include "app/commands/binding.h"
#include "app/commands/store_binding.h"
#include "app/clipboard.h"
#include "app/external_links.h"
#include "app/issue_report.h"
#include "app/log_archive.h"
#include "app/log_folder.h"
#include "app/native_pickers.h"
#include "app/page_log.h"
#include "app/quitting.h"
#include "app/restart.h"
#include "app/settings_commands.h"
#include "app/tray.h"
#include "app/window_theme.h"
#include "app/asset_scope.h"
#include "member/service_url.h"
#include "store/project_path_migration.h"
#include "records/custom_models.h"
#include "records/login_inputs.h"
#include "records/scheduled_task_inputs.h"
#include "records/settings_records.h"
#include "records/supplement_task.h"
#include "records/turn_inputs.h"
#include "store/conversation_commands.h"
#include "store/message_commands.h"
#include "store/task_state_commands.h"

namespace mirevak::app {

namespace {

constexpr RunsOn main_thread = RunsOn::MainThread;
constexpr RunsOn task = RunsOn::Task;

// Argument kinds as the page sends them. Optional ones read an absent key
// and null alike as none.
using Text = std::string;
using OptText = std::optional<std::string>;
using OptTexts = std::optional<std::vector<std::string>>;
using OptBool = std::optional<bool>;
using OptCount = std::optional<std::uint32_t>;  // limits and page numbers

using records::AppSettings;
using records::CodexChatAttachment;
using records::CodexPendingMessageUpdateInput;
using records::CodexSelectedModelConfig;
using records::CodexSkillReference;
using records::CodexTurnSubmitInput;
using records::CustomModelConfig;
using records::MessageCursorRecord;
using records::MirevakPasswordLoginRequest;
using records::MirevakPhoneLoginRequest;
using records::MirevakPhoneRegisterRequest;
using records::ScheduledTaskCreateInput;
using records::ScheduledTaskUpdateInput;
using records::StartSupplementTaskRequest;

// The workspace move with its collaborators: the database (opened first;
// failing to open it is the answer), the page's asset scope, and the
// progress events for every window.
Result<WorkspaceDirMigrationResult> change_workspace_dir_command(AppServices& s, const std::string& new_path,
                                                                 std::optional<bool> migrate_contents) {
  auto database = command_database(s);
  if (!database) return fail(std::move(database.error()));
  WorkspaceCommandPorts ports{
      .migrate_project_paths = [db = *database](const std::string& old_root, const std::string& new_root) {
        return store::migrate_project_paths(db, old_root, new_root);
      },
      .allow_asset_directory = [](const std::filesystem::path& folder) -> Status {
        asset_scope().allow_directory(folder);
        return {};
      },
      .emit = [&s](std::string_view event, const Json& payload) { s.host.emit(event, payload); },
  };
  return change_workspace_dir(new_path, migrate_contents, ports);
}

}  // namespace

std::vector<CommandEntry> command_table(AppServices& s) {
  return {
      // ---- projects ----
      pending_command(task, "project_add", arg<Text>("name"), arg<Text>("path"), arg<OptText>("projectType"),
                      arg<OptText>("workflowSkillPath"), arg<OptTexts>("workflowSkillPaths")),
      pending_command(task, "project_allow_asset_file", arg<Text>("path")),
      pending_command(task, "project_collect_workspace_index", arg<Text>("projectId")),
      pending_command(task, "project_copy_file_into_workspace", arg<Text>("projectId"), arg<Text>("sourcePath"),
                      arg<OptText>("targetDirectory")),
      pending_command(task, "project_create", arg<OptText>("name"), arg<OptText>("projectType"),
                      arg<OptText>("workflowSkillPath"), arg<OptTexts>("workflowSkillPaths")),
      pending_command(task, "project_create_managed_workspace"),
      pending_command(task, "project_create_workspace_file", arg<Text>("projectId"), arg<Text>("fileName"),
                      arg<OptText>("targetDirectory"), arg<Text>("contentBase64")),
      pending_command(task, "project_delete", arg<Text>("projectId")),
      pending_command(task, "project_dismiss_supplement_task", arg<Text>("projectId"), arg<Text>("jobId")),
      pending_command(task, "project_ensure_drama_workspace", arg<Text>("projectId"), arg<OptText>("projectName")),
      pending_command(task, "project_ensure_redraw_workspace", arg<Text>("projectId"), arg<OptText>("projectName")),
      pending_command(task, "project_get_local_file_metadata", arg<Text>("path")),
      pending_command(task, "project_get_workspace_git_status", arg<Text>("projectId")),
      pending_command(task, "project_list"),
      blocking_command(s.runtime, "project_list_conversations", with_database(s, store::project_list_conversations),
                       arg<Text>("projectId"), arg<OptBool>("includeArchived")),
      pending_command(task, "project_list_drawing_artifacts", arg<OptCount>("limit")),
      pending_command(task, "project_list_supplement_tasks", arg<Text>("projectId")),
      pending_command(task, "project_list_workflow_project_types"),
      pending_command(task, "project_list_workspace_entries", arg<Text>("projectId"), arg<OptText>("path")),
      pending_command(task, "project_open_workspace_file", arg<Text>("projectId"), arg<Text>("path")),
      pending_command(task, "project_open_workspace_folder", arg<Text>("projectId"), arg<OptText>("path")),
      pending_command(task, "project_open_workspace_path_folder", arg<Text>("projectId"), arg<Text>("path")),
      pending_command(task, "project_read_workspace_file", arg<Text>("projectId"), arg<Text>("path")),
      pending_command(task, "project_recover_supplement_tasks", arg<Text>("projectId")),
      pending_command(task, "project_reset_drama_workbench", arg<Text>("projectId")),
      // The payload is handed to the workflow script as it came.
      pending_command(task, "project_run_drama_canvas_action", arg<Text>("projectId"), arg<Text>("action"),
                      arg<Json>("payload")),
      pending_command(task, "project_run_redraw_canvas_action", arg<Text>("projectId"), arg<Text>("action"),
                      arg<Json>("payload")),
      pending_command(task, "project_save_workspace_artifact", arg<Text>("projectId"), arg<Text>("path"),
                      arg<Text>("content"), arg<Text>("baseContent"), arg<bool>("confirmVideoImpact")),
      pending_command(task, "project_start_supplement_task", arg<Text>("projectId"),
                      arg<StartSupplementTaskRequest>("request")),
      pending_command(task, "project_update", arg<Text>("projectId"), arg<OptText>("name"), arg<OptText>("path")),
      pending_command(task, "project_wait_supplement_task", arg<Text>("projectId"), arg<Text>("jobId")),
      pending_command(task, "project_write_workspace_file", arg<Text>("projectId"), arg<Text>("path"),
                      arg<Text>("content")),

      // ---- conversations ----
      blocking_command(s.runtime, "conversation_append_message", with_database(s, store::conversation_append_message),
                       arg<Text>("conversationId"), arg<Text>("role"), arg<Text>("content"),
                       arg<OptText>("metadataJson")),
      blocking_command(s.runtime, "conversation_create", with_database(s, store::conversation_create),
                       arg<Text>("projectId"), arg<OptText>("title"), arg<OptText>("workflowSkillPath")),
      blocking_command(s.runtime, "conversation_delete", with_database(s, store::conversation_delete),
                       arg<Text>("conversationId")),
      blocking_command(s.runtime, "conversation_fork", with_database(s, store::conversation_fork),
                       arg<Text>("conversationId")),
      blocking_command(s.runtime, "conversation_get_draft", with_database(s, store::conversation_get_draft),
                       arg<Text>("projectId"), arg<OptText>("conversationId")),
      blocking_command(s.runtime, "conversation_get_latest_task_state",
                       with_database(s, store::conversation_get_latest_task_state), arg<Text>("conversationId")),
      blocking_command(s.runtime, "conversation_list_message_page",
                       with_database(s, store::conversation_list_message_page), arg<Text>("conversationId"),
                       arg<std::optional<MessageCursorRecord>>("beforeCursor"), arg<OptCount>("limit")),
      blocking_command(s.runtime, "conversation_list_messages", with_database(s, store::conversation_list_messages),
                       arg<Text>("conversationId")),
      blocking_command(s.runtime, "conversation_list_user_prompt_history",
                       with_database(s, store::conversation_list_user_prompt_history), arg<Text>("conversationId"),
                       arg<OptCount>("limit")),
      blocking_command(s.runtime, "conversation_save_draft", with_database(s, store::conversation_save_draft),
                       arg<Text>("projectId"), arg<OptText>("conversationId"), arg<Text>("content")),
      blocking_command(s.runtime, "conversation_update", with_database(s, store::conversation_update),
                       arg<Text>("conversationId"), arg<OptText>("title"), arg<OptBool>("pinned"),
                       arg<OptBool>("archived")),
      blocking_command(s.runtime, "conversation_upsert_task_state",
                       with_database(s, store::conversation_upsert_task_state), arg<Text>("conversationId"),
                       arg<Text>("taskId"), arg<Text>("status"), arg<std::int64_t>("lastEventSeq"),
                       arg<OptText>("threadId"), arg<OptText>("turnId"), arg<OptText>("parentTaskId")),

      // ---- scheduled tasks ----
      pending_command(task, "scheduled_task_create", arg<ScheduledTaskCreateInput>("input")),
      pending_command(task, "scheduled_task_delete", arg<Text>("taskId")),
      pending_command(task, "scheduled_task_list"),
      pending_command(task, "scheduled_task_list_runs", arg<Text>("taskId"), arg<OptCount>("limit")),
      pending_command(task, "scheduled_task_run_delete_conversation", arg<Text>("runId")),
      pending_command(task, "scheduled_task_run_delete_queued", arg<Text>("runId")),
      pending_command(task, "scheduled_task_run_now", arg<Text>("taskId")),
      pending_command(task, "scheduled_task_update", arg<ScheduledTaskUpdateInput>("input")),

      // ---- agent ----
      pending_command(task, "codex_cancel_active"),
      pending_command(task, "codex_cancel_conversation", arg<Text>("conversationId")),
      pending_command(task, "codex_chat_once", arg<OptText>("conversationId"), arg<Text>("cwd"), arg<Text>("prompt"),
                      arg<std::optional<std::vector<CodexChatAttachment>>>("attachments"), arg<OptText>("model"),
                      arg<OptText>("workflowSkillPath"),
                      arg<std::optional<std::vector<CodexSkillReference>>>("selectedSkills"),
                      arg<std::optional<CodexSelectedModelConfig>>("modelConfig")),
      pending_command(task, "codex_conversation_recover", arg<Text>("conversationId"), arg<Text>("cwd")),
      pending_command(task, "codex_list_skills", arg<OptText>("cwd")),
      pending_command(task, "codex_pending_message_cancel", arg<Text>("clientRequestId")),
      pending_command(task, "codex_pending_message_update", arg<CodexPendingMessageUpdateInput>("input")),
      pending_command(task, "codex_pending_queue_resume", arg<Text>("conversationId")),
      pending_command(task, "codex_read_skill_canvas_navigation", arg<Text>("workflowSkillPath")),
      pending_command(main_thread, "codex_set_ui_language", arg<Text>("language")),
      pending_command(task, "codex_turn_attach", arg<Text>("conversationId")),
      pending_command(task, "codex_turn_snapshot", arg<Text>("conversationId")),
      pending_command(task, "codex_turn_submit", arg<CodexTurnSubmitInput>("input")),

      // ---- member service ----
      pending_command(task, "mirevak_announcement_list_history", arg<Text>("client"), arg<Text>("lang"),
                      arg<OptCount>("pageNum"), arg<OptCount>("pageSize")),
      pending_command(task, "mirevak_announcement_list_unread", arg<Text>("client"), arg<Text>("lang"),
                      arg<OptCount>("pageNum"), arg<OptCount>("pageSize")),
      // `id` is the decimal text of a signed 64-bit id; the body parses it.
      pending_command(task, "mirevak_announcement_mark_read", arg<Text>("id"), arg<OptText>("client"),
                      arg<Text>("lang")),
      pending_command(task, "mirevak_auth_create_recharge_handoff"),
      pending_command(task, "mirevak_auth_login", arg<MirevakPasswordLoginRequest>("payload")),
      pending_command(task, "mirevak_auth_login_phone", arg<MirevakPhoneLoginRequest>("payload")),
      pending_command(task, "mirevak_auth_logout"),
      pending_command(task, "mirevak_auth_refresh_session"),
      pending_command(task, "mirevak_auth_register_email", arg<Text>("email"), arg<Text>("password"),
                      arg<Text>("appUrl")),
      pending_command(task, "mirevak_auth_register_phone", arg<MirevakPhoneRegisterRequest>("payload")),
      pending_command(task, "mirevak_auth_send_login_sms_code", arg<Text>("phone")),
      pending_command(task, "mirevak_auth_send_register_sms_code", arg<Text>("phone")),
      pending_command(task, "mirevak_config_get", arg<Text>("configKey"), arg<OptBool>("useCache"),
                      arg<OptBool>("forceRefresh")),
      pending_command(task, "mirevak_gateway_list_models"),
      main_command("mirevak_get_base_url", [](const Call&) -> Result<std::string> { return member::api_base_url(); }),
      pending_command(task, "mirevak_member_get_balance"),
      pending_command(task, "mirevak_member_get_transactions", arg<OptCount>("pageNum"), arg<OptCount>("pageSize"),
                      arg<OptText>("keyword"), arg<OptText>("type"), arg<OptText>("startTime"),
                      arg<OptText>("endTime"), arg<OptBool>("includeRecharge"),
                      arg<std::optional<std::uint8_t>>("aiChatFilter")),
      pending_command(task, "mirevak_notification_list_history", arg<Text>("client"), arg<Text>("lang"),
                      arg<OptCount>("pageNum"), arg<OptCount>("pageSize")),
      pending_command(task, "mirevak_notification_list_unread", arg<Text>("client"), arg<Text>("lang"),
                      arg<OptCount>("pageNum"), arg<OptCount>("pageSize")),
      pending_command(task, "mirevak_notification_mark_read", arg<Text>("id"), arg<Text>("client"),
                      arg<Text>("lang")),
      pending_command(main_thread, "mirevak_notification_stream_start"),
      pending_command(main_thread, "mirevak_notification_stream_stop", arg<std::uint64_t>("generation")),
      pending_command(task, "mirevak_pay_create_wechat_qrcode", arg<Text>("memberId"), arg<double>("amountYuan"),
                      arg<OptText>("subject"), arg<OptText>("body")),
      pending_command(task, "mirevak_pay_query_wechat_order", arg<Text>("orderNo")),

      // ---- window recording ----
      pending_command(main_thread, "recording_open_folder"),
      pending_command(main_thread, "recording_start"),
      pending_command(main_thread, "recording_status"),
      pending_command(main_thread, "recording_stop"),

      // ---- start-up resources ----
      pending_command(main_thread, "startup_resource_retry"),
      pending_command(main_thread, "startup_resource_status"),

      // ---- application shell ----
      task_command("app_log",
                   [](const Call&, Text level, Text message, OptText target) -> asio::awaitable<Status> {
                     co_return app_log(level, message, target);
                   },
                   arg<Text>("level"), arg<Text>("message"), arg<OptText>("target")),
      blocking_command(s.runtime, "change_workspace_dir",
                       [&s](const Call&, Text new_path, OptBool migrate_contents) {
                         return change_workspace_dir_command(s, new_path, migrate_contents);
                       },
                       arg<Text>("newPath"), arg<OptBool>("migrateContents")),
      task_command("check_for_updates", [&s](const Call&) { return check_for_updates(s.host); }),
      task_command("compress_error_logs", [&s](const Call&) { return compress_error_logs(s.runtime); }),
      task_command("copy_text_to_clipboard",
                   [&s](const Call&, Text text) { return copy_text_to_clipboard(s.host, std::move(text)); },
                   arg<Text>("text")),
      blocking_command(s.runtime, "delete_custom_model",
                       [](const Call&, Text id) { return delete_custom_model(std::move(id)); }, arg<Text>("id")),
      blocking_command(s.runtime, "get_auto_launch_status", [](const Call&) { return get_auto_launch_status(); }),
      blocking_command(s.runtime, "get_custom_models", [](const Call&) { return get_custom_models(); }),
      pending_command(main_thread, "get_runtime_diagnostics"),
      task_command("get_settings", [](const Call&) -> asio::awaitable<Result<AppSettings>> { co_return get_settings(); }),
      task_command("open_app_log_dir", [&s](const Call&) { return open_app_log_dir(s.host); }),
      task_command("open_external", [&s](const Call&, Text url) { return open_external(s.host, std::move(url)); },
                   arg<Text>("url")),
      task_command("pick_native_file",
                   [&s](const Call&, OptText title, OptTexts types) {
                     return pick_native_file(s.host, std::move(title), std::move(types));
                   },
                   arg<OptText>("title"), arg<OptTexts>("fileTypes")),
      task_command("pick_native_files",
                   [&s](const Call&, OptText title, OptTexts types) {
                     return pick_native_files(s.host, std::move(title), std::move(types));
                   },
                   arg<OptText>("title"), arg<OptTexts>("fileTypes")),
      task_command("pick_native_project_directory",
                   [&s](const Call&, OptText title) { return pick_native_project_directory(s.host, std::move(title)); },
                   arg<OptText>("title")),
      main_command("prepare_update_restart", [](const Call&) -> Result<bool> {
        set_app_quitting();
        return true;
      }),
      main_command("renderer_health_ping", [&s](const Call& call) -> Result<void> {
        s.heartbeat.renderer_health_ping(s.host, call.window);
        return {};
      }),
      pending_command(task, "repair_runtime_resources"),
      task_command("restart_app", [&s](const Call&) -> asio::awaitable<Result<bool>> {
        co_return restart_app(s.runtime, s.sleeper, [&s] { s.host.post_to_main([] { restart_now(); }); });
      }),
      blocking_command(s.runtime, "save_custom_model",
                       [](const Call&, CustomModelConfig model) { return save_custom_model(std::move(model)); },
                       arg<CustomModelConfig>("model")),
      task_command("save_settings",
                   [](const Call&, AppSettings settings) -> asio::awaitable<Status> {
                     co_return save_settings(std::move(settings));
                   },
                   arg<AppSettings>("settings")),
      blocking_command(s.runtime, "set_auto_launch", [](const Call&, bool enabled) { return set_auto_launch(enabled); },
                       arg<bool>("enabled")),
      task_command("set_window_theme",
                   [&s](const Call& call, Text theme) { return set_window_theme(s.host, call.window, std::move(theme)); },
                   arg<Text>("theme")),
      // Any JSON value: the report archive keeps it whole.
      task_command("support_submit_conversation_report",
                   [&s](const Call&, Json payload) {
                     return support_submit_conversation_report(s.runtime, std::move(payload));
                   },
                   arg<Json>("payload")),
      task_command("update_tray_menu", [&s](const Call&) { return update_tray_menu(s.host); }),
  };
}

}  // namespace mirevak::app

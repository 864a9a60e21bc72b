#include "agent/conversation_recover.h"

#include <cstdlib>

#include <asio/this_coro.hpp>

#include "agent/child_env.h"
#include "agent/codex_channel.h"
#include "agent/launch_args.h"
#include "agent/log.h"
#include "agent/message_exchange.h"
#include "agent/session.h"
#include "agent/skills.h"
#include "agent/thread_binding.h"
#include "agent/ui_language.h"
#include "base/text.h"
#include "platform/child_process.h"

namespace mirevak::agent {

namespace {

AppError message(std::string text) { return AppError::message(std::move(text)); }

// Initialize, then ask for the thread. An error of the initialize exchange
// fails the command; the resume's own outcome is the second value.
asio::awaitable<Result<Status>> resume_thread(CodexReaderContext& reader, const std::string& app_version,
                                              const std::string& thread_id) {
  auto& channel = reader.channel;
  const Json initialize = initialize_request(app_version);
  auto sent = co_await channel.write_line(initialize);
  if (!sent) co_return fail(std::move(sent.error()));
  auto answered = co_await await_codex_response(reader, 0);
  if (!answered) co_return fail(std::move(answered.error()));
  const Json initialized{{"method", "initialized"}, {"params", Json::object()}};
  sent = co_await channel.write_line(initialized);
  if (!sent) co_return fail(std::move(sent.error()));
  Json resume = Json::object();
  resume["id"] = 1;
  resume["method"] = "thread/resume";
  resume["params"] = Json{{"threadId", thread_id}};
  sent = co_await channel.write_line(resume);
  if (!sent) co_return fail(std::move(sent.error()));
  auto resumed = co_await await_codex_response(reader, 1);
  if (!resumed) co_return Status(fail(std::move(resumed.error())));
  co_return Status{};
}

}  // namespace

asio::awaitable<Result<CodexConversationRecoverResult>> codex_conversation_recover(AgentClient& client,
                                                                                   std::string conversation_id,
                                                                                   std::string cwd) {
  const auto& env = client.environment();
  const std::string id(base::trim_unicode(conversation_id));
  if (id.empty()) co_return fail(message("会话 ID 不能为空"));
  const std::string dir(base::trim_unicode(cwd));
  if (dir.empty()) co_return fail(message("Codex 工作目录不能为空"));

  auto binding = load_codex_thread_binding(env.config_dir, id, std::nullopt);
  if (!binding) co_return fail(std::move(binding.error()));
  if (!binding->resumable_thread_id) co_return CodexConversationRecoverResult{id, std::nullopt, "unbound", std::nullopt};
  const std::string thread_id = *binding->resumable_thread_id;

  auto home = prepare_codex_home(env.profile_dir);
  if (!home) co_return fail(std::move(home.error()));
  const auto agent_skills = agent_skills_dir(env.resource_dir);
  std::optional<std::string> codex_error;
  if (env.runtimes.install_codex) codex_error = co_await env.runtimes.install_codex();
  if (codex_error) agent_log()->warn("Codex runtime resource bootstrap failed: {}", *codex_error);
  std::optional<std::string> ffmpeg_error;
  if (env.runtimes.install_ffmpeg) ffmpeg_error = co_await env.runtimes.install_ffmpeg();
  if (ffmpeg_error) agent_log()->warn("Codex FFmpeg resource bootstrap failed: {}", *ffmpeg_error);
  const auto codex = env.runtimes.codex_executable ? env.runtimes.codex_executable() : std::nullopt;
  if (!codex) co_return fail(message("启动时未找到可用的 Codex runtime"));
  const auto ffmpeg_dir = env.runtimes.ffmpeg_bin_dir ? env.runtimes.ffmpeg_bin_dir() : std::nullopt;
  if (!ffmpeg_dir) co_return fail(message("启动时未找到下载的 FFmpeg runtime"));
  agent_log()->warn("[codex-diagnostic] starting Codex app-server command={}", codex->string());
  const auto node_dir = env.runtimes.node_bin_dir ? env.runtimes.node_bin_dir() : std::nullopt;
  if (!node_dir) co_return fail(message("启动时未找到下载的 Node runtime"));
  const bool english = current_ui_language();

  platform::ChildSpec launch;
  launch.program = *codex;
  launch.args = build_codex_app_server_args(english);
  launch.cwd = dir;
  launch.err = platform::ChildStdio::Null;
  ChildEnvInput env_input;
  env_input.codex_home = home->codex_dir;
  env_input.isolated_home = home->home_dir;
  env_input.app_config_dir = env.config_dir;
  env_input.auth_state_path = env.login.auth_state_path ? env.login.auth_state_path() : env.config_dir / "mirevak_auth.json";
  env_input.codex_dir = codex->parent_path();
  env_input.ffmpeg_dir = ffmpeg_dir;
  env_input.node_dir = node_dir;
  env_input.agent_skills_dir = agent_skills;
  env_input.codex_bootstrap_error = codex_error;
  env_input.ffmpeg_bootstrap_error = ffmpeg_error;
  env_input.english = english;
  env_input.codex_search_dirs = env.runtimes.search_path_dirs ? env.runtimes.search_path_dirs(codex->parent_path())
                                                              : default_search_path_dirs(codex->parent_path());
  if (const char* path = std::getenv("PATH")) env_input.inherited_path = std::string(path);
  launch.env = build_codex_child_env(env_input);
  auto spawned = platform::spawn_child(launch);
  if (!spawned) {
    co_return fail(message(codex_executable_missing_error(spawned.error().not_found(), spawned.error().text,
                                                          codex->string(), codex_error)));
  }

  // The child lives for this call only; whatever happens, it is stopped.
  struct Stopper {
    pid_t pid;
    ~Stopper() {
      platform::kill_process_group(pid);
      platform::wait_child(pid);
    }
  } stopper{spawned->pid};
  CodexChannel channel(co_await asio::this_coro::executor, spawned->stdin_fd, spawned->stdout_fd);
  CodexTurnOutputState state;
  std::optional<std::string> turn_id;
  std::vector<CodexAppServerEvent> events;
  CancelSignal never(false);
  auto cancel = never.subscribe();
  const EventSink no_sink;
  CodexReaderContext reader{channel, state, no_sink, turn_id, cancel, id, events, *env.clock};
  auto resumed = co_await resume_thread(reader, env.app_version, thread_id);
  channel.close_stdin();
  if (!resumed) co_return fail(std::move(resumed.error()));

  if (!*resumed) {
    const std::string error = resumed->error().display();
    (void)update_codex_thread_binding(env.config_dir, id, thread_id, "error", dir, std::nullopt, error);
    co_return CodexConversationRecoverResult{id, thread_id, "error", error};
  }
  auto stored = update_codex_thread_binding(env.config_dir, id, thread_id, "active", dir, std::nullopt, std::nullopt);
  if (!stored) co_return fail(std::move(stored.error()));
  co_return CodexConversationRecoverResult{id, thread_id, "active", std::nullopt};
}

}  // namespace mirevak::agent

#include "agent/conversation_recover.h"

#include <cstdlib>

#include <asio/this_coro.hpp>

#include "agent/agent_refusals.h"
#include "agent/child_env.h"
#include "agent/codex_channel.h"
#include "agent/codex_launch_runtimes.h"
#include "agent/error_texts.h"
#include "agent/launch_args.h"
#include "agent/log.h"
#include "agent/message_exchange.h"
#include "agent/session.h"
#include "agent/skills.h"
#include "agent/thread_binding.h"
#include "agent/ui_language.h"
#include "base/text.h"
#include "platform/child_process.h"
#include "platform/started_child.h"
#include "store/store_refusals.h"

namespace mirevak::agent {

namespace {

// Initialize, then ask for the thread. An error of the initialize exchange
// fails the command; the resume's own outcome is the second value.
asio::awaitable<Result<Status>> resume_thread(CodexReaderContext& reader, const std::string& app_version,
                                              const std::string& thread_id) {
  auto& channel = reader.channel;
  const Json initialize = initialize_request(app_version);
  auto sent = co_await channel.write_line(initialize);
  if (!sent) co_return fail(std::move(sent.error()));
  auto answered = co_await await_startup_response(reader, 0, "initialize");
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
  auto resumed = co_await await_startup_response(reader, 1, "thread/resume");
  if (!resumed) co_return Status(fail(std::move(resumed.error())));
  co_return Status{};
}

// With the agent started: resumes the thread and records what came of it.
asio::awaitable<Result<CodexConversationRecoverResult>> resume_with_agent(AgentClient& client,
                                                                          platform::SpawnedChild& spawned,
                                                                          const std::string& id,
                                                                          const std::string& thread_id,
                                                                          const std::string& dir) {
  const auto& env = client.environment();
  CodexChannel channel(co_await asio::this_coro::executor, spawned.stdin_fd, spawned.stdout_fd);
  CodexTurnOutputState state;
  std::optional<std::string> turn_id;
  std::uint64_t peer_events = 0;
  CancelSignal never(false);
  auto cancel = never.subscribe();
  const EventSink no_sink;
  CodexReaderContext reader{channel, state, no_sink, turn_id, cancel, id, peer_events, *env.clock, client.sleeper()};
  auto resumed = co_await resume_thread(reader, env.app_version, thread_id);
  channel.close_stdin();
  if (!resumed) co_return fail(std::move(resumed.error()));

  if (!*resumed) {
    const std::string error = resumed->error().display();
    // Another agent (another instance of the program) holds the thread: it
    // is alive, and the binding stays as it is.
    if (error.find(kActiveWriterText) != std::string::npos) {
      agent_log()->warn("Codex thread recovery found the thread in use conversation_id={}: {}", id, error);
      co_return CodexConversationRecoverResult{id, thread_id, "active", std::nullopt};
    }
    (void)update_codex_thread_binding(env.config_dir, id, thread_id, "error", dir, std::nullopt, error);
    co_return CodexConversationRecoverResult{id, thread_id, "error", error};
  }
  auto stored = update_codex_thread_binding(env.config_dir, id, thread_id, "active", dir, std::nullopt, std::nullopt);
  if (!stored) co_return fail(std::move(stored.error()));
  co_return CodexConversationRecoverResult{id, thread_id, "active", std::nullopt};
}

}  // namespace

asio::awaitable<Result<CodexConversationRecoverResult>> codex_conversation_recover(AgentClient& client,
                                                                                   std::string conversation_id,
                                                                                   std::string cwd) {
  const auto& env = client.environment();
  const std::string id(base::trim_unicode(conversation_id));
  if (id.empty()) co_return fail(AppError::message(std::string(store::kConversationIdEmptyText)));
  const std::string dir(base::trim_unicode(cwd));
  if (dir.empty()) co_return fail(AppError::message(std::string(kCodexWorkDirEmptyText)));

  auto binding = load_codex_thread_binding(env.config_dir, id, std::nullopt);
  if (!binding) co_return fail(std::move(binding.error()));
  if (!binding->resumable_thread_id)
    co_return CodexConversationRecoverResult{id, std::nullopt, "unbound", std::nullopt};
  const std::string thread_id = *binding->resumable_thread_id;
  // A turn of the conversation waiting or running resumes the thread itself:
  // there is nothing to recover, and a second agent on the thread would be
  // refused. Held until this call's agent is stopped.
  auto thread_use = co_await client.state().use_thread_for_recovery(id);
  if (!thread_use) co_return CodexConversationRecoverResult{id, thread_id, "active", std::nullopt};
  // The agent resumes a thread only on the provider it was started with:
  // the child gets the same overrides as the turn that started it.
  const auto model_config = model_config_of_binding(binding->model_json);

  auto home = prepare_codex_home(env.profile_dir);
  if (!home) co_return fail(std::move(home.error()));
  const auto agent_skills = agent_skills_dir(env.resource_dir);
  auto member_api_key = read_member_api_key(env);
  if (!member_api_key) co_return fail(std::move(member_api_key.error()));
  auto required = co_await require_codex_launch_runtimes(env);
  if (!required) co_return fail(std::move(required.error()));
  const CodexLaunchRuntimes runtimes = std::move(*required);
  const bool english = current_ui_language();

  auto on_model = client.model_launch(model_config, runtimes.node_dir, *member_api_key);
  platform::ChildSpec launch;
  launch.program = runtimes.codex;
  launch.args = build_codex_app_server_args(english);
  launch.args.insert(launch.args.end(), on_model.args.begin(), on_model.args.end());
  launch.cwd = dir;
  launch.err = platform::ChildStdio::Null;
  launch.env = std::move(on_model.credentials);
  for (auto& pair : build_codex_child_env(codex_child_env_input(env, *home, runtimes, agent_skills, english)))
    launch.env.push_back(std::move(pair));
  auto started = co_await start_codex_app_server(launch, runtimes, env.run_blocking);
  if (!started) co_return fail(std::move(started.error()));
  // The agent lives for this call only; whatever happens, it is ended, and
  // waited for no longer than its end's deadline.
  platform::StartedChild agent(*started);
  auto recovered = co_await resume_with_agent(client, *started, id, thread_id, dir);
  agent.kill_tree();
  if ((co_await agent.end(env.run_blocking)).given_up)
    agent_log()->warn("Codex thread recovery: the agent's process tree did not end in time conversation_id={}", id);
  co_return recovered;
}

}  // namespace mirevak::agent

// One agent turn from a validated request to its outcome: prompt and model
// choice, thread binding and recovery context, the agent's folders and
// runtimes, the child's launch, the session, the teardown, and the shaping
// of the result. The teardown waits for the agent's end before the outcome
// only where that end can change it; otherwise it runs after (end_agent).
#include <cstdlib>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "agent/agent_client.h"
#include "agent/agent_refusals.h"
#include "agent/attachments.h"
#include "agent/child_env.h"
#include "agent/codex_child.h"
#include "agent/codex_launch_runtimes.h"
#include "agent/diagnostic_lines.h"
#include "agent/error_texts.h"
#include "agent/launch_args.h"
#include "agent/log.h"
#include "agent/session.h"
#include "agent/thread_binding.h"
#include "agent/turn_preparation.h"
#include "agent/ui_language.h"
#include "base/text.h"

namespace mirevak::agent {

namespace {

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto trimmed = base::trim_unicode(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

void log_launch_versions(const AgentEnvironment& env, const fs::path& codex, const std::optional<fs::path>& node_dir) {
  auto version = [&](const fs::path& exe) -> std::string {
    if (!env.runtimes.read_version) return "unknown";
    return env.runtimes.read_version(exe).value_or("unknown");
  };
  agent_log()->warn("[codex-runtime-temp] Mirevak executable path={}, app_version={}", env.app_executable.string(),
                    env.app_version);
  agent_log()->warn("[codex-runtime-temp] Codex executable path={}, version={}", codex.string(), version(codex));
  if (node_dir) {
    const fs::path node = *node_dir / "node";
    agent_log()->warn("[codex-runtime-temp] Node executable path={}, version={}", node.string(), version(node));
  } else {
    agent_log()->warn("[codex-runtime-temp] Node executable path=not found, version=unknown");
  }
}

}  // namespace

asio::awaitable<Result<AgentTurnOutcome>> AgentClient::run_codex_turn(const AgentTurnRequest& request, AgentHold& hold,
                                                                      const EventSink& sink,
                                                                      const ChildStartedCallback& child_started,
                                                                      CancelReceiver& cancel) {
  const auto& env = environment_;
  // Preparation: nothing exists yet.
  const std::string content(base::trim_unicode(request.content));
  if (content.empty()) co_return fail(AppError::message(std::string(kRequestEmptyText)));
  const std::string prompt = render_media_references(content, request.attachments);
  const auto config = normalize_model_config(request.modelConfig);
  const auto model = config ? std::optional<std::string>(config->modelName) : trimmed_or_none(request.model);
  const auto conversation_id = trimmed_or_none(request.conversationId);
  const auto model_metadata = codex_model_metadata(config);
  const auto expected_thread = trimmed_or_none(request.threadId);
  const bool english = current_ui_language();

  TurnPreparation prepared(env, skill_dirs_);
  // Named: GCC 12 mishandles a temporary that lives across a co_await.
  const TurnPreparationInput preparation{request, content, conversation_id, model_metadata, english};
  co_await prepared.run(preparation);
  if (!prepared.binding) co_return fail(std::move(prepared.binding.error()));
  const auto resume_thread = pick_resume_thread(expected_thread, prepared.binding->resumable_thread_id);
  if (!prepared.recovery_context) co_return fail(std::move(prepared.recovery_context.error()));
  if (!prepared.home) co_return fail(std::move(prepared.home.error()));
  for (const auto& code : prepared.skills_status) emit_skills_status(code, conversation_id);
  if (!prepared.skills_dir) co_return fail(std::move(prepared.skills_dir.error()));
  if (!prepared.member_api_key) co_return fail(std::move(prepared.member_api_key.error()));
  auto required = co_await require_codex_launch_runtimes(env, prepared.runtimes);
  if (!required) co_return fail(std::move(required.error()));
  const CodexLaunchRuntimes runtimes = std::move(*required);
  const std::optional<fs::path> node_dir = runtimes.node_dir;
  log_launch_versions(env, runtimes.codex, node_dir);

  // Launch.
  auto on_model = model_launch(config, node_dir, *prepared.member_api_key);
  platform::ChildSpec launch;
  launch.program = runtimes.codex;
  launch.args = build_codex_app_server_args(english);
  launch.args.insert(launch.args.end(), on_model.args.begin(), on_model.args.end());
  launch.cwd = request.cwd;
  launch.leaf = std::move(prepared.leaf);
  launch.env = std::move(on_model.credentials);
  ChildEnvInput env_input = codex_child_env_input(env, *prepared.home, runtimes, prepared.agent_skills, english);
  if (hold.lease) env_input.lease = hold.lease->lease();
  for (auto& pair : build_codex_child_env(env_input)) launch.env.push_back(std::move(pair));

  auto started = co_await start_codex_app_server(launch, runtimes, env.run_blocking);
  if (!started) co_return fail(std::move(started.error()));
  platform::SpawnedChild spawned = std::move(*started);
  const auto executor = co_await asio::this_coro::executor;
  auto registration = state_.register_child(static_cast<std::uint32_t>(spawned.pid), conversation_id);
  auto child = std::make_unique<CodexChildProcess>(executor, spawned, std::move(registration));
  if (child->pid() > 0 && child_started) child_started(static_cast<std::uint32_t>(child->pid()));

  // Session and teardown.
  CodexTurnOutputState state;
  std::optional<std::string> turn_id;
  std::uint64_t peer_events = 0;
  CodexReaderContext reader{child->channel(), state,       sink,       turn_id,  cancel,
                            conversation_id,  peer_events, *env.clock, sleeper()};
  SessionInput session;
  session.request = request;
  session.resume_thread_id = resume_thread;
  session.project_context = prepared.project_context;
  session.recovery_context = *prepared.recovery_context;
  session.binding_issue = child->binding_issue();
  session.conversation_id = conversation_id;
  session.model_metadata = model_metadata;
  session.model = model;
  session.prompt = prompt;
  if (*prepared.skills_dir) session.turn_skills = (*prepared.skills_dir)->skills;
  session.selected_skills = prepared.selected_skills;
  session.app_version = env.app_version;
  session.config_dir = env.config_dir;
  std::optional<std::string> thread_id;
  auto session_result = co_await run_codex_session(reader, session, thread_id);
  // The agent's exit and its last words decide only a turn that ended
  // without an answer: that agent is ended and awaited here. For the others
  // the outcome comes first; the agent is killed, awaited and swept right
  // after it (end_agent_later), and the turn's hold, which the next turn of
  // the conversation waits for, goes only once all of that is done.
  const bool exit_decides =
      !session_result || !thread_id || (!state.turn_error && !state.last_error && final_assistant_text(state).empty());
  std::optional<CodexChildProcess::Shutdown> shutdown;
  if (exit_decides) {
    shutdown = co_await child->shutdown(env.run_blocking);
    for (const auto& issue : shutdown->issues) {
      agent_log()->warn("Codex child cleanup issue stage={}: {}", issue.stage, issue.message);
    }
  }
  const auto exit_status = shutdown ? shutdown->exit_status : std::nullopt;
  const auto stderr_text = shutdown ? shutdown->stderr_text : std::nullopt;

  // Result.
  TurnEnd turn_end{conversation_id, thread_id.value_or(""), request.cwd, model_metadata, state.max_last_input_tokens};
  if (!session_result) {
    const std::string_view refusal = session_result.error().refusal;
    std::string error = session_result.error().display();
    if (refusal == kStdoutClosedText) error = describe_app_server_exit(error, exit_status, stderr_text);
    agent_log()->warn("Codex session ended early: {}", error);
    if (thread_id) {
      handle_codex_turn_failure(env.config_dir, turn_end, error,
                                refusal == kCancelledText ? TurnFailure::Cancelled : TurnFailure::Failed);
    }
    // A child that never came up ran no turn: the turn failed, with the reason
    // (other early ends are interruptions of a turn under way).
    if (refusal == kNoStartupReplyText) {
      AgentTurnOutcome outcome;
      outcome.threadId = thread_id;
      outcome.cleanupIssues = std::move(shutdown->issues);
      if (child->pid() > 0) outcome.childPid = static_cast<std::uint32_t>(child->pid());
      outcome.error = std::move(error);
      outcome.peerEventCount = peer_events;
      co_return outcome;
    }
    co_return fail(AppError::message(std::move(error)));
  }
  if (!thread_id) co_return fail(AppError::message(std::string(kNoThreadIdText)));

  std::optional<std::string> stderr_error;
  if (stderr_text && !base::is_blank(*stderr_text)) {
    agent_log()->warn("Codex app-server stderr: {}", base::trim_unicode(*stderr_text));
    stderr_error = extract_stderr_error(*stderr_text);
  }
  const std::string final_text = final_assistant_text(state);
  const bool large = state.max_last_input_tokens && *state.max_last_input_tokens >= kLargeTurnTokens;
  agent_log()->warn(kTurnEndLine, state.agent_message_count, join_text_parts(state.completed_texts).size(),
                    state.streamed_text.size(), final_text.size(),
                    state.max_last_input_tokens ? std::to_string(*state.max_last_input_tokens) : std::string("None"),
                    large);

  AgentTurnOutcome outcome;
  outcome.assistantText = final_text;
  outcome.threadId = *thread_id;
  if (shutdown) outcome.cleanupIssues = std::move(shutdown->issues);
  outcome.turnId = turn_id;
  if (child->pid() > 0) outcome.childPid = static_cast<std::uint32_t>(child->pid());
  if (state.turn_error) {
    std::string error = model_error_text(*state.turn_error);
    if (!final_text.empty() && is_payload_too_large(error)) {
      expire_codex_thread(env.config_dir, turn_end, error);
      agent_log()->warn("[codex-chat-once] returning partial assistant text after recoverable terminal error: {}",
                        error);
    } else {
      handle_codex_turn_failure(env.config_dir, turn_end, error);
    }
    outcome.error = std::move(error);
  } else if (!final_text.empty()) {
    if (large) expire_codex_thread(env.config_dir, turn_end, std::nullopt);
  } else {
    std::string error = state.last_error ? model_error_text(*state.last_error)
                        : stderr_error   ? model_error_text(*stderr_error)
                                         : std::string(kNoReplyText);
    handle_codex_turn_failure(env.config_dir, turn_end, error);
    outcome.error = std::move(error);
  }
  outcome.peerEventCount = peer_events;
  if (!shutdown) {
    end_agent_later(executor, std::move(child), std::move(hold), prepared.keep_skills_dir());
  }
  co_return outcome;
}

namespace {

// One agent being ended, counted by its client until this is dropped:
// after the task that ends it ran to its end, or when the runtime stops
// and destroys that task unfinished (the child's destructor then ends it).
class EndingAgent {
 public:
  EndingAgent(std::mutex& mutex, std::condition_variable& done, std::size_t& count)
      : mutex_(&mutex), done_(&done), count_(&count) {
    std::lock_guard lock(*mutex_);
    ++*count_;
  }
  EndingAgent(EndingAgent&& other) noexcept
      : mutex_(std::exchange(other.mutex_, nullptr)), done_(other.done_), count_(other.count_) {}
  EndingAgent& operator=(EndingAgent&&) = delete;
  ~EndingAgent() {
    if (!mutex_) return;
    std::lock_guard lock(*mutex_);
    if (--*count_ == 0) done_->notify_all();
  }

 private:
  std::mutex* mutex_;
  std::condition_variable* done_;
  std::size_t* count_;
};

// What the task that ends an agent holds. One record, so that the order in
// which it goes is its members' (the reverse of their order here): the
// child, then the hold, and last the count its client waits for.
struct AgentEnding {
  EndingAgent counted;
  AgentHold hold;
  std::unique_ptr<CodexChildProcess> child;
  TurnSkillDirs* skill_dirs = nullptr;
  std::optional<fs::path> skills_dir;
  BlockingRunner run_blocking;
};

asio::awaitable<void> end_agent(AgentEnding ending) {
  // After the caller's step first (it is on its way to publishing the
  // turn's end): the waits below block, off the workers where they can.
  const auto executor = co_await asio::this_coro::executor;
  co_await asio::post(executor, asio::use_awaitable);
  auto shutdown = co_await ending.child->shutdown(ending.run_blocking);
  for (const auto& issue : shutdown.issues) {
    agent_log()->warn("Codex child cleanup issue stage={}: {}", issue.stage, issue.message);
  }
  if (shutdown.stderr_text && !base::is_blank(*shutdown.stderr_text)) {
    agent_log()->warn("Codex app-server stderr: {}", base::trim_unicode(*shutdown.stderr_text));
  }
  if (ending.skills_dir) ending.skill_dirs->remove(*ending.skills_dir);
  // The lease, the place at the gate and the thread go back with the hold,
  // in that order, once everything of the agent's has ended.
}

}  // namespace

void AgentClient::end_agent_later(const asio::any_io_executor& executor, std::unique_ptr<CodexChildProcess> child,
                                  AgentHold hold, std::optional<fs::path> skills_dir) {
  hold.thread_use.agent_ending();
  AgentEnding ending{EndingAgent(ending_mutex_, ending_done_, ending_agents_),
                     std::move(hold),
                     std::move(child),
                     &skill_dirs_,
                     std::move(skills_dir),
                     environment_.run_blocking};
  // On the turn's own executor, where the child's streams and timers run:
  // the task's waits combine them, and must not complete on another strand.
  asio::co_spawn(executor, end_agent(std::move(ending)), [](const std::exception_ptr& error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      agent_log()->warn("Ending a Codex child failed: {}", e.what());
    }
  });
}

}  // namespace mirevak::agent

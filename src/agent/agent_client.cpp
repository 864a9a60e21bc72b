#include "agent/agent_client.h"

#include <asio/experimental/awaitable_operators.hpp>

#include "agent/log.h"
#include "base/text.h"

namespace mirevak::agent {

using namespace asio::experimental::awaitable_operators;

AgentClient::AgentClient(AgentEnvironment environment) : environment_(std::move(environment)), gate_(kGatePermits) {}

AgentClient::~AgentClient() {
  std::unique_lock lock(ending_mutex_);
  ending_done_.wait(lock, [this] { return ending_agents_ == 0; });
}

namespace {

AppError queued_cancel() { return AppError::message(std::string(kQueuedCancelText)); }

}  // namespace

asio::awaitable<Result<AgentTurnOutcome>> AgentClient::submit(AgentTurnRequest request, EventSink sink,
                                                              ChildStartedCallback child_started,
                                                              CancelReceiver cancel) {
  // Counted before anything else, so that a recovery sent from now on leaves
  // the thread to this turn; held until the turn's agent is stopped.
  AgentHold hold;
  hold.thread_use = co_await state_.use_thread_for_turn(request.conversationId);
  auto ticket = state_.count_conversation_request(request.conversationId);
  if (cancel.current()) co_return fail(queued_cancel());

  // Wait for a place and for a change of the cancel signal at once. A signal
  // set back to false re-enters the queue behind everyone waiting now.
  auto& permit = hold.permit;
  bool watching = true;
  while (!permit) {
    if (!watching) {
      permit.emplace(co_await gate_.acquire());
      break;
    }
    auto outcome = co_await (gate_.acquire() || cancel.changed());
    if (outcome.index() == 0) {
      permit.emplace(std::move(std::get<0>(outcome)));
    } else if (auto value = std::get<1>(outcome); !value) {
      watching = false;  // the sender is gone
    } else if (*value) {
      co_return fail(queued_cancel());
    }
  }
  if (ticket.release()) co_return fail(queued_cancel());
  if (cancel.current()) co_return fail(queued_cancel());

  if (environment_.concurrency.acquire) {
    auto acquired = environment_.concurrency.acquire();
    if (!acquired) co_return fail(AppError::message(acquired.error().display()));
    hold.lease.emplace(std::move(*acquired), environment_.concurrency.release);
  }
  co_return co_await run_codex_turn(request, hold, sink, child_started, cancel);
}

void AgentClient::emit_skills_status(std::string_view code, const std::optional<std::string>& conversation_id) {
  CodexAppServerEvent event;
  event.method = std::string(kSkillsStatusMethod);
  event.params = Json{{"status", code}};
  event.receivedAt = base::unix_millis(environment_.clock->now());
  if (conversation_id && !base::is_blank(*conversation_id)) {
    event.conversationId = std::string(base::trim_unicode(*conversation_id));
  }
  emit_app_server_event(event);
}

void AgentClient::emit_app_server_event(const CodexAppServerEvent& event) {
  if (!environment_.emit) return;
  try {
    environment_.emit(kAppServerEventName, records::to_json(event));
  } catch (const std::exception& e) {
    agent_log()->warn("Failed to emit Codex app-server event: {}", e.what());
  }
}

}  // namespace mirevak::agent

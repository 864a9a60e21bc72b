// The supervisor's small shared mechanisms: store jobs on the blocking pool,
// ordered publication of a conversation's events, and the background writes
// of a turn's intermediate status.

#include <fmt/format.h>

#include "turns/supervisor_core.h"

namespace mirevak::turns::detail {

// The paused queues are put in place during construction, before any turn can be admitted.
SupervisorCore::SupervisorCore(base::Runtime& rt, TurnPorts p, std::set<std::string, std::less<>> paused)
    : runtime(rt), ports(std::move(p)) {
  state.paused_queues = std::move(paused);
}

std::int64_t SupervisorCore::now_millis() const { return base::unix_millis(ports.clock->now()); }

// Gives 0 when the clock has not advanced, as a negative count would turn into a huge unsigned
// number. Parts of a millisecond are dropped: 1.9 ms gives 1.
std::uint64_t elapsed_ms(base::SteadyPoint since, base::SteadyPoint now) {
  if (now <= since) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
}

// Success means just that the job ran without throwing. Its own result travels through variables
// it captured, so callers must check both, and must keep those variables alive until the await
// ends.
asio::awaitable<Status> run_store_job(SupervisorCore& core, std::function<void()> job) {
  try {
    co_await core.runtime.spawn_blocking(std::move(job));
  } catch (const std::exception& error) {
    co_return fail(AppError::message(fmt::format("TurnSupervisor blocking task failed: {}", error.what())));
  } catch (...) {
    co_return fail(AppError::message("TurnSupervisor blocking task failed: unknown failure"));
  }
  co_return Status{};
}

asio::awaitable<bool> conversation_gone(SupervisorCore& core, const std::string& conversation_id) {
  Result<std::optional<store::ConversationRecord>> found = std::nullopt;
  auto job = [&] { found = core.ports.store->get_conversation(conversation_id); };
  // A lookup that could not run counts as "not gone", so a passing store fault does not make a
  // checkpoint give up.
  if (auto ran = co_await run_store_job(core, job); !ran) co_return false;
  co_return found && !found->has_value();
}

// Call with the mutex held, and spawn a drainer when it returns true. The draining flag allows one
// drainer per conversation, which keeps its events in order: of three events queued in a row, the
// first returns true and the others false.
bool enqueue_turn_emission(SupervisorState& state, TurnEvent event, EmissionDone done) {
  auto& queue = state.emission_queues[event.conversationId];
  queue.items.emplace_back(std::move(event), std::move(done));
  if (queue.draining) return false;
  queue.draining = true;
  return true;
}

namespace {

asio::awaitable<void> emission_drainer_task(Core core, std::string conversation_id) {
  for (;;) {
    std::pair<TurnEvent, EmissionDone> item;
    {
      std::lock_guard lock(core->mutex);
      auto it = core->state.emission_queues.find(conversation_id);
      if (it == core->state.emission_queues.end()) co_return;
      if (it->second.items.empty()) {
        // Erased under the same lock as the emptiness test, so an event queued later finds a fresh
        // queue and asks for a new drainer.
        core->state.emission_queues.erase(it);
        co_return;
      }
      item = std::move(it->second.items.front());
      it->second.items.pop_front();
    }
    // Emitting happens outside the lock. A failure is logged and the drainer goes on to the next
    // event.
    if (auto emitted = core->ports.emitter->emit(item.first); !emitted)
      core->log(fmt::format("Failed to emit {}: {}", kTurnEventName, emitted.error().display()));
    // Signalled after a failed emit too, so a waiter is not left hanging.
    if (item.second) item.second->notify_one();
  }
}

asio::awaitable<void> task_state_write_task(Core core, TaskStateUpdate update) {
  // Held until the coroutine ends, so these status writes run one at a time. The turn is checked
  // after the wait, since it may have changed meanwhile.
  auto held = co_await core->persistence_lock.lock();
  {
    std::lock_guard lock(core->mutex);
    ActiveTurn* turn = core->state.turn_of(update.conversationId, update.taskId);
    // A turn that has ended or moved on to a later status keeps its newer row.
    if (!turn || turn->projection.status != update.status || turn->storeGone) co_return;
  }
  auto job = [&] {
    // Failures are left alone: the next status write supersedes this one.
    (void)core->ports.store->upsert_task_state(update.conversationId, update.taskId, update.status,
                                               to_i64(update.lastEventSeq), update.threadId, update.turnId);
  };
  (void)co_await run_store_job(*core, job);
}

}  // namespace

// Meant for the caller that got true from enqueue_turn_emission; a second drainer could emit
// events out of order.
void spawn_emission_drainer(const Core& core, const std::string& conversation_id) {
  core->runtime.spawn(emission_drainer_task(core, conversation_id));
}

void spawn_task_state_write(const Core& core, TaskStateUpdate update) {
  core->runtime.spawn(task_state_write_task(core, std::move(update)));
}

}  // namespace mirevak::turns::detail

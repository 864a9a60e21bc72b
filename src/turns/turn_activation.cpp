// Activation of a turn and its two tasks: the runtime task runs the agent
// through the launcher and forwards what it reports into a channel; the
// supervisor loop records each agent event into the projection and the
// event tail, follows the status and decides when a checkpoint is due.

#include <cstdlib>
#include <variant>

#include <fmt/format.h>

#include "base/async/channel.h"
#include "records/record.h"
#include "turns/apply_turn_event.h"
#include "turns/supervisor_core.h"

namespace mirevak::turns::detail {

namespace {

// The last message of a run; the supervisor loop stops reading after it.
struct RuntimeFinished {
  Result<AgentTurnOutcome> result;
};
struct ProcessStarted {
  std::uint32_t pid = 0;
};
using TurnRuntimeMessage = std::variant<CodexAppServerEvent, ProcessStarted, RuntimeFinished>;
using TurnChannel = std::shared_ptr<base::Channel<TurnRuntimeMessage>>;

// Methods that make a checkpoint due at once, whatever the pending bytes or the time since the
// last one.
constexpr std::string_view kPriorityMethods[] = {
    "error", "item/completed", "turn/completed", kTurnFinalizedMethod, kTurnCancelledMethod, kTurnInterruptedMethod};

// Records one agent event and decides what follows from it. Decisions are made under the lock and
// kept in locals; logging and spawning happen after it is released, so neither runs while the
// mutex is held.
void on_agent_event(const Core& core, const std::string& conversation_id, const std::string& task_id,
                    CodexAppServerEvent event) {
  std::string log_line;
  std::optional<TaskStateUpdate> update;
  std::optional<CheckpointRequest> checkpoint;
  std::optional<std::chrono::milliseconds> timer;
  {
    std::lock_guard lock(core->mutex);
    // Looked up by task as well as conversation, so a late event of an earlier task does not reach
    // the turn that took its place.
    ActiveTurn* turn = core->state.turn_of(conversation_id, task_id);
    if (!turn) return;
    auto recorded = record_turn_event(*turn, std::move(event));
    if (!recorded) return;
    auto& projection = turn->projection;
    // The first event after which a thread or turn id is known moves the turn to "running". Later
    // ones no longer find "starting", so the update is not written again.
    if (projection.status == "starting" && (projection.threadId || projection.turnId)) {
      projection.status = "running";
      update = build_task_state_update(*turn, "running", recorded->eventSeq);
    }
    // The flag keeps the line from being logged again for each further event above the limit.
    if (turn->tailBytes > kTailSoftLimit && !turn->tailSoftLimitLogged) {
      turn->tailSoftLimitLogged = true;
      log_line = format_turn_log("tail-soft-limit", *turn, turn->checkpointRetryCount, 0);
    }
    // While a checkpoint is under way no other is requested; pendingBytes goes on growing in
    // record_turn_event and is weighed at a later event.
    if (!turn->checkpointInFlight && !turn->storeGone) {
      const auto elapsed = core->ports.clock->steady_now() - turn->lastCheckpointAt;
      if (is_priority_turn_event(recorded->message.method) || turn->pendingBytes >= kPendingBytesThreshold ||
          elapsed >= kCheckpointInterval || turn->tailBytes > kTailSoftLimit) {
        // Cleared so that a later event can arm a timer again.
        turn->timerArmed = false;
        // Nothing is due yet, but bytes are waiting: one timer covers the rest of the interval, in
        // case no further event arrives to trigger the checkpoint.
        checkpoint = next_checkpoint_generation(*turn);
      } else if (!turn->timerArmed && turn->pendingBytes > 0) {
        turn->timerArmed = true;
        // Elapsed is below the interval in this branch, so the remainder is positive. Rounding up
        // keeps the timer from firing early: 1.2 ms becomes 2 ms.
        timer = std::chrono::ceil<std::chrono::milliseconds>(kCheckpointInterval - elapsed);
      }
    }
  }
  if (!log_line.empty()) core->log(log_line);
  if (update) spawn_task_state_write(core, std::move(*update));
  if (checkpoint) spawn_checkpoint(core, std::move(*checkpoint));
  if (timer) spawn_checkpoint_timer(core, conversation_id, task_id, *timer);
}

// Sets the status "starting" that on_agent_event waits for. No event is recorded here, so the
// update carries the projection's current sequence number.
void on_process_started(const Core& core, const std::string& conversation_id, const std::string& task_id,
                        std::uint32_t pid) {
  std::optional<TaskStateUpdate> update;
  {
    std::lock_guard lock(core->mutex);
    ActiveTurn* turn = core->state.turn_of(conversation_id, task_id);
    if (!turn) return;
    turn->processId = pid;
    turn->projection.status = "starting";
    update = build_task_state_update(*turn, "starting", turn->projection.eventSeq);
  }
  spawn_task_state_write(core, std::move(*update));
}

// Handles the messages of one run in turn, so events are recorded in the order they are received.
// The parameters are taken by value because the coroutine outlives the call that spawned it.
asio::awaitable<void> turn_supervisor_loop(Core core, std::string conversation_id, std::string task_id,
                                           TurnChannel channel) {
  for (;;) {
    auto message = co_await channel->async_receive();
    if (!message) break;  // every sender gone without an end: the turn stays as it is
    if (auto* event = std::get_if<CodexAppServerEvent>(&*message)) {
      on_agent_event(core, conversation_id, task_id, std::move(*event));
    } else if (auto* started = std::get_if<ProcessStarted>(&*message)) {
      on_process_started(core, conversation_id, task_id, started->pid);
    } else {
      auto& finished = std::get<RuntimeFinished>(*message);
      // Later messages of the run have nowhere to go.
      channel->close();
      co_await finalize_turn(core, conversation_id, task_id, std::move(finished.result));
      co_return;
    }
  }
}

// Runs the agent and reports its end as a message, also when the launcher throws a std::exception,
// so that the supervisor loop gets to finalize the turn.
asio::awaitable<void> turn_runtime_task(std::shared_ptr<TurnRuntimeLauncher> launcher, AgentTurnRequest request,
                                        CancellationSignal cancel, TurnChannel channel) {
  // The sinks own a share of the channel and may outlive this coroutine. A failed send is ignored,
  // since the supervisor closes the channel once the run is over.
  AgentEventSink events = [channel](CodexAppServerEvent event) { (void)channel->send(std::move(event)); };
  ProcessStartedSink started = [channel](std::uint32_t pid) { (void)channel->send(ProcessStarted{pid}); };
  // Only a starting value; either the launcher's answer or the catch block replaces it.
  Result<AgentTurnOutcome> result = fail(AppError::message("Codex runtime task ended without a result"));
  try {
    result = co_await launcher->launch(std::move(request), std::move(events), std::move(started), std::move(cancel));
  } catch (const std::exception& error) {
    // A run that dies still ends its turn: it is finalised as interrupted
    // now instead of keeping the conversation busy until a restart.
    result = fail(AppError::message(fmt::format("Codex runtime task failed: {}", error.what())));
  }
  (void)channel->send(RuntimeFinished{std::move(result)});
}

}  // namespace

bool is_priority_turn_event(std::string_view method) {
  for (auto m : kPriorityMethods)
    if (m == method) return true;
  return false;
}

// The length of the event's compact JSON, used for the byte limits. An event that cannot be
// serialized counts as 0 and is still recorded.
std::uint64_t turn_event_json_size(const TurnEvent& event) {
  try {
    return records::to_compact(event).size();
  } catch (const std::exception&) {
    return 0;
  }
}

// Numbers an event, applies it and keeps it in the tail. The turn must not be changed by others
// meanwhile; on_agent_event holds the mutex for that. A closed turn or a refused event gives
// nothing.
std::optional<TurnEvent> record_turn_event(ActiveTurn& turn, CodexAppServerEvent message) {
  if (turn.closed) return std::nullopt;
  TurnEvent event{turn.taskId, turn.conversationId, turn.nextEventSeq, std::move(message)};
  ++turn.nextEventSeq;
  if (!apply_turn_event(turn.projection, event).applied()) {
    // Gives the number back so that accepted events have no gaps: with 5 next, the event gets 5
    // and the counter shows 6, and a refusal returns it to 5.
    if (turn.nextEventSeq > 0) --turn.nextEventSeq;
    return std::nullopt;
  }
  const auto size = turn_event_json_size(event);
  turn.eventTail.push_back(event);
  // Saturating, because a sum that wrapped round would look small and hide that a limit is passed.
  turn.tailBytes = saturating_add(turn.tailBytes, size);
  turn.pendingBytes = saturating_add(turn.pendingBytes, size);
  return event;
}

// Builds the turn as a local and stores it only after its first event is recorded, so no
// half-built turn shows up in the map. The mutex is not taken here, so the caller must guard
// core.state.
void activate_turn(SupervisorCore& core, const std::string& task_id, const std::string& conversation_id,
                   const std::string& client_request_id, const std::string& user_message_id,
                   CancellationSignal cancel) {
  ActiveTurn turn;
  turn.taskId = task_id;
  turn.conversationId = conversation_id;
  turn.clientRequestId = client_request_id;
  turn.projection = records::new_turn_projection(task_id, conversation_id);
  turn.projection.status = "queued";
  // Copied before turnStarted is applied, so the start itself counts as not yet checkpointed.
  turn.checkpointedProjection = turn.projection;
  turn.lastCheckpointAt = core.ports.clock->steady_now();
  turn.cancel = std::move(cancel);
  turn.timerArmed = false;
  Json params =
      Json::object({{"taskId", task_id}, {"clientRequestId", client_request_id}, {"userMessageId", user_message_id}});
  // A new turn is expected to accept its first event; a refusal means broken program logic, hence
  // the abort.
  if (!record_turn_event(turn,
                         {std::string(kTurnStartedMethod), std::move(params), Json(nullptr), core.now_millis()})) {
    fmt::print(stderr, "newly activated runtime must accept turnStarted\n");
    std::abort();
  }
  // With the flag set, on_agent_event arms no timer of its own until a checkpoint clears it.
  turn.timerArmed = true;
  // One active turn per conversation: an entry still there is replaced.
  core.state.active_turns.insert_or_assign(conversation_id, std::move(turn));
}

// Both tasks share one channel, with the runtime task sending and the supervisor loop receiving.
void spawn_turn_tasks(const Core& core, const std::string& conversation_id, const std::string& task_id,
                      AgentTurnRequest request, CancellationSignal cancel) {
  auto channel = std::make_shared<base::Channel<TurnRuntimeMessage>>();
  core->runtime.spawn(turn_supervisor_loop(core, conversation_id, task_id, channel));
  core->runtime.spawn(turn_runtime_task(core->ports.launcher, std::move(request), std::move(cancel), channel));
}

// Thread and turn ids are whatever the projection knows at this moment and may still be unset.
TaskStateUpdate build_task_state_update(const ActiveTurn& turn, std::string status, std::uint64_t seq) {
  return TaskStateUpdate{turn.conversationId,    turn.taskId, std::move(status), turn.projection.threadId,
                         turn.projection.turnId, seq};
}

}  // namespace mirevak::turns::detail

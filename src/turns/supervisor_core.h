#pragma once
// The supervisor's shared core: its ports, its state behind one lock, and
// the steps the tasks of a turn share. Internal to the turn supervisor.
//
// The state lock is a plain mutex: no section under it waits for anything
// (no store call, emit, timer or other lock), so a task never holds it
// across a suspension. Work is prepared under the lock, the slow step runs
// without it, and its result is applied in a new section after checking
// that the same turn (and for checkpoints the same generation) is still
// there.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "base/async/async_mutex.h"
#include "base/async/notify.h"
#include "base/async/runtime.h"
#include "base/async/watch.h"
#include "records/turn_projection.h"
#include "turns/turn_ports.h"

namespace mirevak::turns::detail {

inline constexpr std::chrono::milliseconds kCheckpointInterval{80};
inline constexpr std::uint64_t kPendingBytesThreshold = 65536;
inline constexpr std::uint64_t kTailSoftLimit = 8388608;
// Waits before the second, third and later tries of a failed store write.
inline constexpr std::chrono::milliseconds kWriteBackoff[] = {
    std::chrono::milliseconds(250), std::chrono::milliseconds(1000), std::chrono::milliseconds(5000)};

// The supervisor's record of one running turn.
struct ActiveTurn {
  bool closed = false;
  std::uint64_t closedSeq = 0;  // the projection's sequence when it was closed
  std::string taskId;
  std::string conversationId;
  std::string clientRequestId;
  records::TurnProjection projection;
  std::deque<TurnEvent> eventTail;
  records::TurnProjection checkpointedProjection;
  std::optional<std::uint32_t> processId;
  base::SteadyPoint lastCheckpointAt;
  CancellationSignal cancel;
  std::shared_ptr<base::Watch<std::uint64_t>> checkpointAcks = std::make_shared<base::Watch<std::uint64_t>>(0);
  // Ends a checkpoint's retry wait early once finalisation begins.
  std::shared_ptr<std::stop_source> checkpointWakeup = std::make_shared<std::stop_source>();
  std::uint64_t nextEventSeq = 1;
  std::uint64_t snapshotSeq = 0;
  std::uint64_t publishedSeq = 0;
  std::uint64_t tailBytes = 0;
  std::uint64_t pendingBytes = 0;
  std::uint64_t checkpointRetryCount = 0;
  std::uint64_t finalizeRetryCount = 0;
  std::uint64_t checkpointGeneration = 0;
  std::uint64_t acknowledgedGeneration = 0;
  bool checkpointInFlight = false;
  bool finalizing = false;
  bool timerArmed = true;
  bool persistenceWarningSent = false;
  bool tailSoftLimitLogged = false;
  // The conversation is gone from the store (deleted mid-turn): no write of
  // this turn can succeed any more, so none is attempted.
  bool storeGone = false;

  std::uint64_t head_seq() const { return nextEventSeq == 0 ? 0 : nextEventSeq - 1; }
};

// Fired once the event it travels with has been handed to the emitter.
using EmissionDone = std::shared_ptr<base::Notify>;

struct EmissionQueue {
  std::deque<std::pair<TurnEvent, EmissionDone>> items;
  bool draining = false;
};

struct SupervisorState {
  std::map<std::string, ActiveTurn, std::less<>> active_turns;
  std::map<std::string, EmissionQueue, std::less<>> emission_queues;
  std::map<std::string, CancellationSignal, std::less<>> reservations;
  std::set<std::string, std::less<>> paused_queues;
  std::map<std::string, std::uint64_t, std::less<>> submissions_in_flight;

  bool is_busy(const std::string& conversation_id) const {
    return active_turns.contains(conversation_id) || reservations.contains(conversation_id) ||
           paused_queues.contains(conversation_id);
  }
  // The conversation's turn when it is still the task named.
  ActiveTurn* turn_of(const std::string& conversation_id, const std::string& task_id) {
    auto it = active_turns.find(conversation_id);
    return it == active_turns.end() || it->second.taskId != task_id ? nullptr : &it->second;
  }
};

struct CheckpointRequest {
  std::string taskId;
  std::string conversationId;
  records::TurnProjection projection;
  std::string projectionJson;
  std::optional<std::string> threadId;
  std::optional<std::string> turnId;
  std::uint64_t generation = 0;
  std::uint64_t snapshotSeq = 0;
  std::uint64_t headEventSeq = 0;
  std::uint64_t tailBytes = 0;
};

struct SupervisorCore {
  SupervisorCore(base::Runtime& runtime, TurnPorts ports, std::set<std::string, std::less<>> paused);

  base::Runtime& runtime;
  const TurnPorts ports;
  std::mutex mutex;  // the state lock
  SupervisorState state;
  base::Watch<std::uint64_t> state_version{0};
  base::AsyncMutex persistence_lock;

  std::int64_t now_millis() const;
  void log(std::string_view text) const { ports.logger->log(text); }
};

using Core = std::shared_ptr<SupervisorCore>;

// Runs `job` on the blocking pool. The job stores its own result; the
// answer is an error only when the job itself failed (it threw).
asio::awaitable<Status> run_store_job(SupervisorCore& core, std::function<void()> job);

// After a failed write: whether the conversation has left the store, which
// makes the failure permanent. A failing read counts as not gone.
asio::awaitable<bool> conversation_gone(SupervisorCore& core, const std::string& conversation_id);

// Activation and the per-turn tasks.
void activate_turn(SupervisorCore& core, const std::string& task_id, const std::string& conversation_id,
                   const std::string& client_request_id, const std::string& user_message_id, CancellationSignal cancel);
void spawn_turn_tasks(const Core& core, const std::string& conversation_id, const std::string& task_id,
                      AgentTurnRequest request, CancellationSignal cancel);
std::optional<TurnEvent> record_turn_event(ActiveTurn& turn, CodexAppServerEvent message);
std::uint64_t turn_event_json_size(const TurnEvent& event);
bool is_priority_turn_event(std::string_view method);

// Checkpoints.
CheckpointRequest next_checkpoint_generation(ActiveTurn& turn);
void spawn_checkpoint(const Core& core, CheckpointRequest request);
void spawn_checkpoint_timer(const Core& core, const std::string& conversation_id, const std::string& task_id,
                            std::chrono::milliseconds delay);
std::string format_turn_log(std::string_view event, const ActiveTurn& turn, std::uint64_t retry_count,
                            std::uint64_t duration_ms);

// Publication and background writes.
bool enqueue_turn_emission(SupervisorState& state, TurnEvent event, EmissionDone done);
void spawn_emission_drainer(const Core& core, const std::string& conversation_id);
struct TaskStateUpdate {
  std::string conversationId;
  std::string taskId;
  std::string status;
  std::optional<std::string> threadId;
  std::optional<std::string> turnId;
  std::uint64_t lastEventSeq = 0;
};
TaskStateUpdate build_task_state_update(const ActiveTurn& turn, std::string status, std::uint64_t seq);
void spawn_task_state_write(const Core& core, TaskStateUpdate update);

// The end of a turn and what follows it.
asio::awaitable<void> finalize_turn(Core core, std::string conversation_id, std::string task_id,
                                    Result<AgentTurnOutcome> result);
asio::awaitable<Result<std::optional<store::PendingMessageRecord>>> resume_pending_queue(
    Core core, std::string conversation_id, std::optional<std::string> thread_hint);

// Saturating helpers of the sequence and byte counters.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}
inline std::int64_t to_i64(std::uint64_t v) { return v > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(v); }
std::uint64_t elapsed_ms(base::SteadyPoint since, base::SteadyPoint now);

}  // namespace mirevak::turns::detail

#pragma once
// What the turn supervisor reaches outside itself: the store, the agent
// runtime that runs one turn, the page's event channel, a logger, time and
// sleeping. Each is a small interface so that the supervisor runs unchanged
// against fakes in tests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/async/timer.h"
#include "base/async/watch.h"
#include "base/error.h"
#include "base/json.h"
#include "base/time.h"
#include "records/agent_event.h"
#include "records/agent_outcome.h"
#include "records/turn_inputs.h"
#include "store/chat_submission.h"
#include "store/conversation_record.h"
#include "store/pending_queue.h"
#include "store/task_states.h"
#include "store/turn_finalization.h"
#include "store/turn_snapshots.h"
#include "turns/turn_event.h"

namespace mirevak::turns {

// Set to true to ask a turn (or the reservation that will become one) to
// stop. The agent runtime reads its current value and watches it.
using CancellationSignal = std::shared_ptr<base::Watch<bool>>;
CancellationSignal make_cancellation_signal();

// One turn's request, the agent's events and the run's outcome are the
// shared records: the app passes them between turns and the agent client as
// they are.
using records::AgentTurnOutcome;
using records::AgentTurnRequest;
using records::CodexAppServerEvent;

using AgentEventSink = std::function<void(CodexAppServerEvent)>;
using ProcessStartedSink = std::function<void(std::uint32_t)>;

class TurnRuntimeLauncher {
 public:
  virtual ~TurnRuntimeLauncher() = default;
  // Runs one agent turn: every forwarded event goes to `events` in the order
  // the child wrote it, the child's process id to `started` once known; a
  // true `cancel` stops the run. A failure is the run's error (the turn ends
  // "interrupted"); an outcome with an error text ends it "failed".
  virtual asio::awaitable<Result<AgentTurnOutcome>> launch(AgentTurnRequest request, AgentEventSink events,
                                                           ProcessStartedSink started, CancellationSignal cancel) = 0;
};

class TurnEventEmitter {
 public:
  virtual ~TurnEventEmitter() = default;
  // Publishes "codex-turn-event" to every window; done when it returns.
  virtual Status emit(const TurnEvent& event) = 0;
};

class TurnLogger {
 public:
  virtual ~TurnLogger() = default;
  virtual void log(std::string_view text) = 0;
};

// The supervisor's only way to the store. Every operation is synchronous and
// may wait on the database file; the supervisor runs them on the blocking
// pool (start-up recovery calls them directly).
class TurnStore {
 public:
  virtual ~TurnStore() = default;
  virtual Result<store::CodexSubmitOutcome> submit_codex_message(const records::CodexTurnSubmitInput& submission,
                                                                 bool queue) = 0;
  virtual Result<store::TaskStateRecord> upsert_task_state(const std::string& conversation_id,
                                                           const std::string& task_id, const std::string& status,
                                                           std::int64_t last_event_seq,
                                                           const std::optional<std::string>& thread_id,
                                                           const std::optional<std::string>& turn_id) = 0;
  virtual Result<store::TurnSnapshotRecord> save_turn_snapshot(const std::string& task_id,
                                                               const std::string& conversation_id,
                                                               std::int64_t snapshot_seq,
                                                               const std::string& projection_json) = 0;
  virtual Result<store::TaskStateRecord> finalize_codex_turn(const store::CodexTurnFinalization& record) = 0;
  virtual Result<std::optional<store::TaskStateRecord>> get_task_state(const std::string& task_id) = 0;
  virtual Result<std::optional<store::TaskStateRecord>> get_latest_task_state(const std::string& conversation_id) = 0;
  virtual Result<std::optional<store::TurnSnapshotRecord>> get_latest_turn_snapshot(
      const std::string& conversation_id) = 0;
  virtual Result<std::vector<std::string>> list_paused_conversation_ids() = 0;
  virtual Status set_queue_paused(const std::string& conversation_id, bool paused) = 0;
  virtual Result<std::vector<store::TaskStateRecord>> list_unfinished_codex_tasks() = 0;
  virtual Result<std::optional<store::TurnSnapshotRecord>> get_turn_snapshot(const std::string& task_id) = 0;
  virtual Result<std::optional<store::ConversationRecord>> get_conversation(const std::string& conversation_id) = 0;
  virtual Result<std::vector<store::PendingMessageRecord>> list_open_pending_messages(
      const std::string& conversation_id) = 0;
  virtual Result<store::PendingMessageRecord> update_pending_message(const std::string& client_request_id,
                                                                     const records::TurnMessage& message) = 0;
  virtual Result<store::PendingMessageRecord> cancel_pending_message(const std::string& client_request_id) = 0;
  virtual Result<std::optional<store::ClaimedPendingMessage>> claim_next_pending_message(
      const std::string& conversation_id, const std::optional<std::string>& thread_hint) = 0;
};

// The ports the supervisor is built with. The sleepers and the clock must
// outlive it.
struct TurnPorts {
  std::shared_ptr<TurnStore> store;
  std::shared_ptr<TurnRuntimeLauncher> launcher;
  std::shared_ptr<TurnEventEmitter> emitter;
  std::shared_ptr<TurnLogger> logger;
  base::Sleeper* backoff = nullptr;   // retry waits of checkpoints and finalisation
  base::Sleeper* debounce = nullptr;  // the checkpoint debounce timer
  const base::Clock* clock = nullptr;
};

}  // namespace mirevak::turns

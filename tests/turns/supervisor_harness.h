#pragma once
// A turn supervisor on a real store in a temporary folder, with scripted
// agent runs, a recording emitter and logger, virtual time for the debounce
// timer and the retry waits, and a store wrapper that can fail chosen
// operations.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/async/channel.h"
#include "base/async/runtime.h"
#include "base/async/timer.h"
#include "base/time.h"
#include "store/turn_store_test_support.h"
#include "turns/database_turn_store.h"
#include "turns/turn_supervisor.h"

namespace mirevak::turns::testing {

// Polls until `ready` holds (the supervisor's tasks run on other threads).
bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(10));

// One agent run the test drives: events and the process id go through the
// supervisor's sinks; finish() ends the run with its result.
struct ScriptedRun {
  AgentTurnRequest request;
  AgentEventSink events;
  ProcessStartedSink started;
  CancellationSignal cancel;
  base::Channel<Result<AgentTurnOutcome>> end;

  void event(std::string method, Json params, Json request_id = nullptr);
  void finish(Result<AgentTurnOutcome> result) { (void)end.send(std::move(result)); }
  void succeed(std::string text = "", std::optional<std::string> thread = std::nullopt,
               std::optional<std::string> turn = std::nullopt);
};

class ScriptedLauncher final : public TurnRuntimeLauncher {
 public:
  asio::awaitable<Result<AgentTurnOutcome>> launch(AgentTurnRequest request, AgentEventSink events,
                                                   ProcessStartedSink started, CancellationSignal cancel) override;
  // The n-th run (0-based), once it has been launched.
  std::shared_ptr<ScriptedRun> run(std::size_t index);
  std::size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<ScriptedRun>> runs_;
};

class RecordingEmitter final : public TurnEventEmitter {
 public:
  Status emit(const TurnEvent& event) override;
  std::vector<TurnEvent> events() const;
  std::vector<std::string> methods() const;
  bool has_method(std::string_view method) const;

 private:
  mutable std::mutex mutex_;
  std::vector<TurnEvent> events_;
};

class RecordingLogger final : public TurnLogger {
 public:
  void log(std::string_view text) override;
  std::vector<std::string> lines() const;
  std::size_t count_starting(std::string_view prefix) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Delegates to the database; an operation named in `failures` fails that
// many times first.
class FaultyStore final : public DatabaseTurnStore {
 public:
  using DatabaseTurnStore::DatabaseTurnStore;
  void fail_next(const std::string& operation, int times, AppError error = AppError::sqlite("disk I/O error"));

  Result<store::TurnSnapshotRecord> save_turn_snapshot(const std::string& task_id, const std::string& conversation_id,
                                                       std::int64_t snapshot_seq,
                                                       const std::string& projection_json) override;
  Result<store::TaskStateRecord> finalize_codex_turn(const store::CodexTurnFinalization& record) override;
  Result<std::vector<std::string>> list_paused_conversation_ids() override;
  Result<std::vector<store::TaskStateRecord>> list_unfinished_codex_tasks() override;

 private:
  std::optional<AppError> take_failure(const std::string& operation);
  std::mutex mutex_;
  std::map<std::string, std::pair<int, AppError>> failures_;
};

class SupervisorTest : public store::testing::TurnStoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the supervisor (running the start-up recovery).
  void start();
  records::CodexTurnSubmitInput submission(const std::string& client_request_id,
                                           const std::string& conversation = "c1") const;
  Result<store::CodexSubmitOutcome> submit(const std::string& client_request_id,
                                           const std::string& conversation = "c1");
  // Moves the clock and the debounce timer forward.
  void tick(std::chrono::milliseconds by = std::chrono::milliseconds(80));
  // Waits for the n-th run to be launched.
  std::shared_ptr<ScriptedRun> run(std::size_t index);
  bool finalized(const std::string& task_id) const;
  std::string task_status(const std::string& task_id) const;

  template <class T>
  T block(asio::awaitable<T> task) {
    return runtime_->block_on(std::move(task));
  }

  std::unique_ptr<base::Runtime> runtime_;
  base::FakeClock clock_{base::from_unix_millis(1735700000000)};
  // Destroyed before the runtime: their waiting tasks belong to it.
  std::unique_ptr<base::ManualSleeper> backoff_ = std::make_unique<base::ManualSleeper>();
  std::unique_ptr<base::ManualSleeper> debounce_ = std::make_unique<base::ManualSleeper>();
  std::shared_ptr<FaultyStore> store_;
  std::shared_ptr<ScriptedLauncher> launcher_ = std::make_shared<ScriptedLauncher>();
  std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>();
  std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
  std::shared_ptr<TurnSupervisor> supervisor_;
};

}  // namespace mirevak::turns::testing

/*
 * Drives a real TurnSupervisor from a test, with scripted agent runs, recorded events and log
 * lines, and a database store that fails on request. A launch publishes its run and then stays
 * suspended until the test ends it, so the test decides when a turn streams, succeeds or fails.
 * The launcher, the recorders and the list of planned failures each lock a mutex, as the
 * supervisor's work and the test can reach them at the same time. A test first prepares the
 * database and the failures, then calls start(), submits, fetches the run and polls for the
 * effect.
 */
#include "turns/supervisor_harness.h"

#include <thread>

namespace mirevak::turns::testing {

// Calls `ready` about every 2 ms, so it must be harmless to repeat. The check after the deadline
// catches a result that arrived during the last sleep, and makes a limit of zero still test once.
bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ready();
}

// Goes through the sink that launch() received, with a fixed receive time so that results are
// repeatable.
void ScriptedRun::event(std::string method, Json params, Json request_id) {
  events(CodexAppServerEvent{std::move(method), std::move(params), std::move(request_id), 1735700000000, std::nullopt});
}

void ScriptedRun::succeed(std::string text, std::optional<std::string> thread, std::optional<std::string> turn) {
  finish(AgentTurnOutcome{std::move(text), std::move(thread), std::move(turn), {}, std::nullopt});
}

asio::awaitable<Result<AgentTurnOutcome>> ScriptedLauncher::launch(AgentTurnRequest request, AgentEventSink events,
                                                                   ProcessStartedSink started,
                                                                   CancellationSignal cancel) {
  // The run is filled completely before it joins runs_, because run() may hand it to the test from
  // then on and the fields have no lock of their own.
  auto run = std::make_shared<ScriptedRun>();
  run->request = std::move(request);
  run->events = std::move(events);
  run->started = std::move(started);
  run->cancel = std::move(cancel);
  {
    // The lock ends before the await below; held across it, it would block run() and count() for
    // as long as the turn lasts.
    std::lock_guard lock(mutex_);
    runs_.push_back(run);
  }
  // Suspends until the test sends an outcome. If receiving fails instead, the turn ends with an
  // error.
  auto result = co_await run->end.async_receive();
  if (!result) co_return fail(AppError::message("run abandoned"));
  co_return std::move(*result);
}

// Runs are numbered from 0 in launch order; an index not reached yet gives null.
std::shared_ptr<ScriptedRun> ScriptedLauncher::run(std::size_t index) {
  std::lock_guard lock(mutex_);
  return index < runs_.size() ? runs_[index] : nullptr;
}

std::size_t ScriptedLauncher::count() const {
  std::lock_guard lock(mutex_);
  return runs_.size();
}

Status RecordingEmitter::emit(const TurnEvent& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
  return {};
}

// Returns a copy, so callers can loop over it while more events arrive.
std::vector<TurnEvent> RecordingEmitter::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> RecordingEmitter::methods() const {
  std::vector<std::string> out;
  // events() takes the mutex itself; holding it here as well would lock it twice on one thread.
  for (const auto& e : events()) out.push_back(e.message.method);
  return out;
}

bool RecordingEmitter::has_method(std::string_view method) const {
  for (const auto& e : events())
    if (e.message.method == method) return true;
  return false;
}

void RecordingLogger::log(std::string_view text) {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(text);
}

std::vector<std::string> RecordingLogger::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t RecordingLogger::count_starting(std::string_view prefix) const {
  std::size_t n = 0;
  for (const auto& line : lines())
    if (line.starts_with(prefix)) ++n;
  return n;
}

// A positive count fails that many calls, 0 fails none and a negative one fails until replaced. A
// second call for the same operation overwrites the first.
void FaultyStore::fail_next(const std::string& operation, int times, AppError error) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(operation, std::make_pair(times, std::move(error)));
}

std::optional<AppError> FaultyStore::take_failure(const std::string& operation) {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(operation);
  if (it == failures_.end() || it->second.first == 0) return std::nullopt;
  // With a count of 1, the first call lowers it to 0 and fails, and the next finds 0 and goes
  // through. Negative counts are not lowered.
  if (it->second.first > 0) --it->second.first;
  return it->second.second;
}

Result<store::TurnSnapshotRecord> FaultyStore::save_turn_snapshot(const std::string& task_id,
                                                                  const std::string& conversation_id,
                                                                  std::int64_t snapshot_seq,
                                                                  const std::string& projection_json) {
  // The failure comes before the database is touched, so stored rows stay as they were. The name
  // must match the one given to fail_next exactly.
  if (auto error = take_failure("save_turn_snapshot")) return fail(*error);
  return DatabaseTurnStore::save_turn_snapshot(task_id, conversation_id, snapshot_seq, projection_json);
}

Result<store::TaskStateRecord> FaultyStore::finalize_codex_turn(const store::CodexTurnFinalization& record) {
  if (auto error = take_failure("finalize_codex_turn")) return fail(*error);
  return DatabaseTurnStore::finalize_codex_turn(record);
}

Result<std::vector<std::string>> FaultyStore::list_paused_conversation_ids() {
  if (auto error = take_failure("list_paused_conversation_ids")) return fail(*error);
  return DatabaseTurnStore::list_paused_conversation_ids();
}

Result<std::vector<store::TaskStateRecord>> FaultyStore::list_unfinished_codex_tasks() {
  if (auto error = take_failure("list_unfinished_codex_tasks")) return fail(*error);
  return DatabaseTurnStore::list_unfinished_codex_tasks();
}

void SupervisorTest::SetUp() {
  // The base fixture comes first because the store is built on its database.
  store::testing::TurnStoreTest::SetUp();
  runtime_ = std::make_unique<base::Runtime>();
  store_ = std::make_shared<FaultyStore>(database());
}

void SupervisorTest::TearDown() {
  // The supervisor goes first and the runtime stops before the timers are freed, since start()
  // handed those over as plain pointers. The runtime object itself outlives the launcher.
  supervisor_.reset();
  runtime_->stop();
  backoff_.reset();
  debounce_.reset();
  launcher_.reset();
  runtime_.reset();
  store::testing::TurnStoreTest::TearDown();
}

void SupervisorTest::start() {
  supervisor_ = TurnSupervisor::start(
      *runtime_, TurnPorts{store_, launcher_, emitter_, logger_, backoff_.get(), debounce_.get(), &clock_});
}

records::CodexTurnSubmitInput SupervisorTest::submission(const std::string& client_request_id,
                                                         const std::string& conversation) const {
  records::CodexTurnSubmitInput s;
  s.conversationId = conversation;
  s.cwd = "/work/p1";
  s.content = "hi";
  s.clientRequestId = client_request_id;
  return s;
}

Result<store::CodexSubmitOutcome> SupervisorTest::submit(const std::string& client_request_id,
                                                         const std::string& conversation) {
  return block(supervisor_->submit_turn(submission(client_request_id, conversation)));
}

void SupervisorTest::tick(std::chrono::milliseconds by) {
  // Moves the clock and the debounce timer together so they agree on the time; the backoff timer
  // is left alone.
  clock_.advance(by);
  debounce_->advance(by);
}

std::shared_ptr<ScriptedRun> SupervisorTest::run(std::size_t index) {
  // Launching happens in the background, so this waits for it. On a timeout the test is marked
  // failed and null is returned; a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(eventually([&] { return launcher_->count() > index; })) << "run " << index << " never launched";
  return launcher_->run(index);
}

std::string SupervisorTest::task_status(const std::string& task_id) const {
  return text_of("SELECT status FROM conversation_tasks WHERE task_id = '" + task_id + "'");
}

bool SupervisorTest::finalized(const std::string& task_id) const {
  // Any other status, such as "queued", "starting" or "running", means the turn is still open.
  auto status = task_status(task_id);
  return status == "succeeded" || status == "failed" || status == "cancelled" || status == "interrupted";
}

}  // namespace mirevak::turns::testing

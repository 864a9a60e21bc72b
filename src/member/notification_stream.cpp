/*
 * Keeps a server-sent event connection going with a coroutine that loops over login check,
 * blocking read and growing wait. Two signals in the shared State control it: the generation
 * number, which a run compares with its own, and the stop source, which breaks an open connection
 * or a wait. start and stop advance the number before they signal, so a run woken by the signal
 * already finds itself replaced.
 */
#include "member/notification_stream.h"
#include "base/cause.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "base/http.h"
#include "member/auth_state.h"
#include "member/headers.h"
#include "member/http_clients.h"
#include "member/log.h"
#include "member/member_refusals.h"
#include "member/network_error.h"
#include "member/service_url.h"
#include "member/sse_frames.h"

namespace mirevak::member {

using namespace std::chrono_literals;

struct NotificationStream::State {
  // The stop callback is the last member on purpose. If the runtime is already stopping, it runs
  // inside this constructor and needs the mutex and the slot to exist. It is also destroyed first,
  // while both are still there.
  explicit State(NotificationStreamPorts p)
      : ports(std::move(p)), on_runtime_stop(ports.runtime.stopping(), [this] { replace_stop_signal(std::nullopt); }) {}

  NotificationStreamPorts ports;
  // Counts starts and stops alike: a first start answers 1, a stop makes it 2, and the next start
  // answers 3.
  std::atomic<std::uint64_t> generation{0};
  std::mutex stop_slot_mutex;
  std::optional<std::stop_source> stop_slot;  // the running task's stop signal
  // The open connection holds a blocking thread that the runtime's stop
  // waits for: it ends then, even while this stream is still owned.
  std::stop_callback<std::function<void()>> on_runtime_stop;

  bool is_current(std::uint64_t run) const { return generation.load() == run; }

  // The payload names the run, so a receiver can tell which run a status belongs to.
  void emit_status(std::uint64_t run, bool connected) {
    if (!is_current(run)) return;
    ports.emit(kNotificationStatusEvent, Json{{"generation", run}, {"connected", connected}});
  }

  // Sends the stop signal held in the slot (if any) and puts `next` there.
  void replace_stop_signal(std::optional<std::stop_source> next) {
    // The old source is signalled before it is overwritten, because dropping a stop_source
    // requests no stop. request_stop runs the registered callbacks on this thread with the mutex
    // held, so none of them may call this function again.
    std::lock_guard lock(stop_slot_mutex);
    if (stop_slot) stop_slot->request_stop();
    stop_slot = std::move(next);
  }
};

namespace {

using State = NotificationStream::State;

// How one connection ended.
struct ConnectionEnd {
  bool connected = false;  // the service accepted the stream
  bool stopped = false;    // the stop signal ended it
  // Comes from a refused status or from the HTTP client, and goes only into the log.
  std::optional<std::string> failure;
};

void handle_chunk(State& state, SseFrameBuffer& buffer, std::string_view chunk) {
  auto pushed = buffer.push(chunk);
  if (pushed.dropped) member_log()->warn("Dropping oversized Mirevak notification SSE frame");
  // The warning and the event are independent: a frame may give either, both or neither.
  for (const auto& frame : pushed.frames) {
    auto read = read_notification_frame(frame);
    if (read.warning) member_log()->warn("{}", *read.warning);
    if (read.event) state.ports.emit(kNotificationEvent, *read.event);
  }
}

// Opens the stream and reads it until it ends, fails, or the stop signal
// comes. Blocking: runs on the blocking pool.
ConnectionEnd read_connection(const std::shared_ptr<State>& state, const std::string& token,
                              const std::stop_token& stop, std::uint64_t run) {
  base::http::Request request;
  request.method = "GET";
  request.url = api_base_url() + "/resource/sse";
  request.headers = default_headers(token);
  // Replaces the value of an entry already present under exactly this name; it adds none.
  for (auto& header : request.headers)
    if (header.name == "Accept") header.value = "text/event-stream";

  ConnectionEnd end;
  // New for each connection, so the unfinished frame of a lost connection is not joined to the
  // next one's bytes.
  SseFrameBuffer buffer;
  // The callbacks refer to local variables, so they may run only until this function returns.
  base::http::StreamReceiver receiver;
  receiver.on_head = [&](const base::http::Response& head) {
    if (head.status < 200 || head.status > 299) {
      end.failure = base::with_cause(kNotificationStreamFailedText, base::http::status_text(head.status));
      return false;
    }
    end.connected = true;
    state->emit_status(run, true);
    return true;
  };
  receiver.on_chunk = [&](std::string_view chunk) {
    handle_chunk(*state, buffer, chunk);
    // A replaced or stopped run reads no further.
    return state->is_current(run);
  };
  auto outcome = base::http::stream(request, notification_http_options(), receiver, stop);
  if (!outcome) {
    // A stop is wanted, so it is kept apart from the failures that lead to a warning and another
    // attempt.
    if (outcome.error().kind == base::http::ErrorKind::Stopped) {
      end.stopped = true;
    } else {
      end.failure = network_error_message(outcome.error()).display();
    }
  }
  return end;
}

// The parameters are taken by value because the coroutine goes on after start has returned;
// references to start's arguments could dangle.
asio::awaitable<void> run_stream(std::shared_ptr<State> state, std::filesystem::path config_dir, std::stop_token stop,
                                 std::uint64_t run) {
  auto delay = std::chrono::milliseconds(1s);
  while (state->is_current(run)) {
    // The login is read again before each connection, so a reconnect uses the token saved by then.
    // Without a login the run ends with no status event.
    auto token = co_await state->ports.runtime.spawn_blocking(&require_login, config_dir);
    if (!token) co_return;

    auto connect = [state, token = std::move(*token), stop, run] { return read_connection(state, token, stop, run); };
    const ConnectionEnd end = co_await state->ports.runtime.spawn_network(std::move(connect));
    if (end.stopped) co_return;
    if (end.connected) delay = 1s;
    if (end.failure) member_log()->warn("Mirevak notification SSE disconnected: {}", *end.failure);
    if (!state->is_current(run)) co_return;
    state->emit_status(run, false);

    if (co_await state->ports.sleeper.sleep(delay, stop) == base::SleepResult::Cancelled) co_return;
    // 32 s doubles to 64 s and is held to 60 s. The reset above comes before the wait, so a
    // connection that had been accepted is retried after 1 s.
    delay = std::min<std::chrono::milliseconds>(delay * 2, 60s);
  }
}

}  // namespace

NotificationStream::NotificationStream(NotificationStreamPorts ports)
    : state_(std::make_shared<State>(std::move(ports))) {}

// The generation stays as it is: the signal alone ends the task, whose own shared_ptr keeps State
// alive until then.
NotificationStream::~NotificationStream() { state_->replace_stop_signal(std::nullopt); }

Result<std::uint64_t> NotificationStream::start(const std::filesystem::path& config_dir) {
  MV_TRY(require_login(config_dir));
  const std::uint64_t run = state_->generation.fetch_add(1) + 1;
  std::stop_source stop;
  // Taken before the source is moved into the slot, since a moved-from source has no stop state to
  // give.
  auto token = stop.get_token();
  state_->replace_stop_signal(std::move(stop));
  // Spawned last, so a stop that follows at once finds this run's signal in the slot.
  state_->ports.runtime.spawn(run_stream(state_, config_dir, std::move(token), run));
  return run;
}

void NotificationStream::stop() {
  state_->generation.fetch_add(1);
  state_->replace_stop_signal(std::nullopt);
}

// Lets the holder of an old number finish without ending a newer run: after starts that answered 3
// and 4, a call with 3 does nothing.
void NotificationStream::stop_if_current(std::uint64_t generation) {
  if (generation == state_->generation.load()) stop();
}

std::uint64_t NotificationStream::generation() const { return state_->generation.load(); }

}  // namespace mirevak::member

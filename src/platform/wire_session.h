#pragma once
// The headless wire on a pair of file descriptors, shared by the headless
// host and the GTK host's automation mode:
//   request: {"id": <number|string>, "cmd": "<name>", "args": {...}, "window": "<label>"}
//   answer:  {"id": <same>, "ok": <value>} or {"id": <same>, "error": "<text>"}
//   event:   {"event": "<name>", "payload": <value>}
// A reader thread takes the input apart into lines; each line is handled on
// the main thread. Once the input has ended and every request is answered,
// the session says so (the host then runs its normal exit).
//
// Lines are written by a writer thread of the session: whatever was queued
// while it wrote goes out in its next single write, so that answers that come
// in a stream do not cost one system call each. Ending the session writes
// everything queued first.
//
// A request line may be at most kMaxRequestLineBytes long (room for the
// largest file the page sends as Base64); a longer one is refused with
// kRequestTooLargeText, under the id found at its start, without being kept
// in memory. What a line holds is bounded as every JSON text is
// (json::kMaxValues, json::kMaxDepth): a line past the budget is refused
// under its id once reading passes it, so that it costs little more than
// its own size and holds up the requests behind it no longer than reading
// it takes. Lines read wait for the main thread in their batches; while
// the batches waiting hold as many bytes as one line may, no more input is
// read, so that a queue of large lines costs a few times the line limit,
// not its own size.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/json.h"
#include "platform/host.h"

namespace mirevak::platform {

inline constexpr std::size_t kMaxRequestLineBytes = std::size_t{256} << 20;
inline constexpr const char* kRequestTooLargeText = "the request is larger than the limit of 256 MiB";
// How much of a refused line is kept to find its id.
inline constexpr std::size_t kOversizedPrefixBytes = 4096;
// After the input ends every request read is answered, however long the
// queue; only when no answer at all has come for this long are the requests
// left counted as hung: each is answered with kAbandonedRequestText and the
// process exits with a failure status.
inline constexpr std::chrono::milliseconds kEndOfInputGrace{10'000};
inline constexpr const char* kAbandonedRequestText =
    "abandoned: no request was answered for 10 s after the input ended";

class WireSession {
 public:
  struct Hooks {
    // Runs a function on the host's main thread.
    std::function<void(std::function<void()>)> post_to_main;
    // A request; called on the main thread. Absent: requests are refused.
    std::function<void(Request, Reply)> request;
    // The input has ended and every request is answered (main thread).
    std::function<void()> drained;
    // An exit signal arrived through signal_fd() (reader thread).
    std::function<void()> exit_asked;
    // After the input ended no request was answered for the grace period;
    // the ones left (their number) are about to be answered as abandoned
    // (reader thread).
    std::function<void(std::size_t)> gave_up;
  };

  // `max_request_bytes` and `end_of_input_grace` are the constants but in
  // tests.
  WireSession(int input_fd, int output_fd, std::size_t max_request_bytes = kMaxRequestLineBytes,
              std::chrono::milliseconds end_of_input_grace = kEndOfInputGrace);
  ~WireSession();
  WireSession(const WireSession&) = delete;
  WireSession& operator=(const WireSession&) = delete;

  // Starts reading; the hooks stay in use until the reader has stopped.
  void start(Hooks hooks);
  // Queues one whole line for writing; any thread. Lines go out in the
  // order they were queued.
  void write_line(std::string line);
  // Waits until every queued line is written (or the output is gone).
  void flush_output();
  // Stops the reader and waits for it, also when the input never ends.
  void stop_reading();
  // Stops the reader and lets go of the requests still running: an answer
  // that comes later (a command that outlives the host) is dropped without
  // touching the session or its host. Waits for answers already under way.
  // The host calls it before anything an answer reaches (its main-thread
  // queue) is gone; destroying the session does it too.
  void close();
  // A byte 's' written here (from a signal handler) asks for the exit.
  int signal_fd() const { return wake_[1]; }

 private:
  enum class Wake { Input, Stop, TimeLimit, Released };
  Wake wait_for(bool watch_input, std::optional<std::chrono::milliseconds> limit);
  void read_input();
  void handle_line(std::string_view line);
  void finish_if_drained();
  void await_answers_after_input();
  void write_queued();
  void stop_writer();

  int input_fd_;
  int output_fd_;
  std::size_t max_request_bytes_;
  // Wakes the reader: 'q' stops it, 's' is an exit signal, 'r' says that a
  // batch waiting was handled.
  int wake_[2] = {-1, -1};
  // The bytes of the batches handed to the main thread and not handled yet.
  std::atomic<std::size_t> batches_waiting_bytes_{0};
  Hooks hooks_;
  std::thread reader_;

  std::mutex output_mutex_;
  std::condition_variable output_queued_;   // the writer waits for lines or the end
  std::condition_variable output_written_;  // flush_output waits for the writer
  std::string queued_;                      // whole lines, in order
  bool writing_ = false;                    // the writer holds a batch
  bool output_broken_ = false;              // the reader of the output went away
  bool writer_stopping_ = false;
  std::thread writer_;

  // A request read and not answered yet; answered once, by its reply or as
  // abandoned.
  struct Awaited {
    Json id;
    std::uint64_t number = 0;  // its place in awaited_
    std::atomic<bool> answered{false};
  };
  // Answers the request unless it was answered already.
  void answer(Awaited& awaited, Result<Json> result);

  // Replies hold it: each answers under its shared lock, and only while the
  // session is open.
  struct ReplyGate {
    std::shared_mutex mutex;
    bool closed = false;
  };
  std::shared_ptr<ReplyGate> reply_gate_ = std::make_shared<ReplyGate>();

  std::chrono::milliseconds end_of_input_grace_;
  bool input_ended_ = false;  // main thread
  std::shared_ptr<std::atomic<int>> unanswered_;
  std::mutex awaited_mutex_;
  std::map<std::uint64_t, std::shared_ptr<Awaited>> awaited_;  // by arrival
  std::uint64_t next_request_ = 0;
  std::atomic<std::int64_t> last_answer_at_{0};  // steady clock, nanoseconds
};

}  // namespace mirevak::platform

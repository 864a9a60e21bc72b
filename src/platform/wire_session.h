#pragma once
// The headless wire on a pair of file descriptors, shared by the headless
// host and the GTK host's automation mode:
//   request: {"id": <number|string>, "cmd": "<name>", "args": {...}, "window": "<label>"}
//   answer:  {"id": <same>, "ok": <value>} or {"id": <same>, "error": "<text>"}
//   event:   {"event": "<name>", "payload": <value>}
// A reader thread takes the input apart into lines; each line is handled on
// the main thread. Once the input has ended and every request is answered,
// the session says so (the host then runs its normal exit).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host.h"

namespace mirevak::platform {

class WireSession {
 public:
  struct Hooks {
    // Runs a function on the host's main thread.
    std::function<void(std::function<void()>)> post_to_main;
    // A request; called on the main thread. Absent: requests are refused.
    std::function<void(Request, Reply)> request;
    // The input has ended and every request is answered (main thread).
    std::function<void()> drained;
  };

  WireSession(int input_fd, int output_fd);
  ~WireSession();
  WireSession(const WireSession&) = delete;
  WireSession& operator=(const WireSession&) = delete;

  // Starts reading; the hooks stay in use until the session is gone.
  void start(Hooks hooks);
  // Writes one whole line; any thread.
  void write_line(const std::string& line);
  bool input_ended() const { return input_ended_; }
  // At exit: waits for the reader when the input has ended; a reader still
  // blocked on input that never ends is left behind.
  void stop_reading();

 private:
  void read_input();
  void handle_line(const std::string& line);
  void finish_if_drained();

  int input_fd_;
  int output_fd_;
  Hooks hooks_;
  std::thread reader_;
  std::mutex output_mutex_;
  bool input_ended_ = false;  // main thread
  std::shared_ptr<std::atomic<int>> unanswered_;
};

}  // namespace mirevak::platform

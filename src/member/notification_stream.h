#pragma once
// The live notification stream: while a member is signed in and the page
// asks for it, one run of a background task keeps the member service's
// event stream open, announces new notifications and the connection's state
// to the page, and reconnects after 1, 2, 4 ... 60 s when it is lost.
//
// A generation number tells the runs apart: start and stop each advance it,
// and a run whose generation is no longer current stops talking to the page
// and ends at its next check, wait or read.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "base/async/runtime.h"
#include "base/async/timer.h"
#include "base/error.h"
#include "base/json.h"

namespace mirevak::member {

inline constexpr const char* kNotificationEvent = "mirevak:notification";
inline constexpr const char* kNotificationStatusEvent = "mirevak:notification-status";

struct NotificationStreamPorts {
  base::Runtime& runtime;
  base::Sleeper& sleeper;  // the reconnect delays
  std::function<void(std::string_view event, const Json& payload)> emit;
};

class NotificationStream {
 public:
  explicit NotificationStream(NotificationStreamPorts ports);
  // Stops the running task (its connection ends at once).
  ~NotificationStream();
  NotificationStream(const NotificationStream&) = delete;
  NotificationStream& operator=(const NotificationStream&) = delete;

  // Checks the saved login in `config_dir` (its failure is the answer and
  // changes nothing), then replaces any running task by a new one and
  // answers its generation.
  Result<std::uint64_t> start(const std::filesystem::path& config_dir);
  // Ends the running task, if any; no status event is sent.
  void stop();
  // stop() only when `generation` is the current one.
  void stop_if_current(std::uint64_t generation);
  std::uint64_t generation() const;

  struct State;  // shared with the running task

 private:
  std::shared_ptr<State> state_;
};

}  // namespace mirevak::member

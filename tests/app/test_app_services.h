#pragma once
// A complete AppServices for command tests: a headless host whose loop runs
// on a thread of its own (so steps posted to the main thread run), a
// runtime, fake time and the shell's state objects.

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "app/shell/heartbeat.h"
#include "app/shell/services.h"
#include "app/windows/main_window.h"
#include "base/async/runtime.h"
#include "base/async/timer.h"
#include "base/time.h"
#include "platform/headless/headless_host.h"

namespace mirevak::app {

struct TestAppServices {
  // The host reads requests from a pipe that stays empty until the end,
  // when closing it runs the host's exit path.
  struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) == 0) read_end = fds[0], write_end = fds[1];
    }
  } input;
  int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  platform::HeadlessHost host{input.read_end, null_out};
  base::Runtime runtime;
  base::FakeClock clock;
  base::ManualSleeper sleeper;
  MainWindowTracker tracker;
  RendererHeartbeat heartbeat{tracker, clock};
  AppServices services{host, runtime, clock, sleeper, tracker, heartbeat, std::nullopt, {}};
  std::thread host_loop{[this] { host.run(); }};

  ~TestAppServices() {
    ::close(input.write_end);
    host_loop.join();
    runtime.stop();
    ::close(input.read_end);
    ::close(null_out);
  }
};

}  // namespace mirevak::app

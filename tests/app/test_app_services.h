#pragma once
// A complete AppServices for command tests: a headless host that never
// runs its loop, a runtime, fake time and the shell's state objects.

#include <fcntl.h>
#include <unistd.h>

#include "app/heartbeat.h"
#include "app/main_window.h"
#include "app/services.h"
#include "base/async/runtime.h"
#include "base/async/timer.h"
#include "base/time.h"
#include "platform/headless/headless_host.h"

namespace mirevak::app {

struct TestAppServices {
  int null_in = ::open("/dev/null", O_RDONLY);
  int null_out = ::open("/dev/null", O_WRONLY);
  platform::HeadlessHost host{null_in, null_out};
  base::Runtime runtime;
  base::FakeClock clock;
  base::ManualSleeper sleeper;
  MainWindowTracker tracker;
  RendererHeartbeat heartbeat{tracker, clock};
  AppServices services{host, runtime, clock, sleeper, tracker, heartbeat, std::nullopt, {}};

  ~TestAppServices() {
    runtime.stop();
    ::close(null_in);
    ::close(null_out);
  }
};

}  // namespace mirevak::app

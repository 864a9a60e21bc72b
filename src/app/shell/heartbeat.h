#pragma once
// The renderer heartbeat: the page in the main window pings every 5 s, and a
// watchdog checks every 5 s how old the last ping is. A stale page is first
// reloaded (level 1); if that does not help, a recovery window is created in
// its place (level 2, at most three per episode); after that the watchdog
// pauses until a ping comes (level 3). A recovery window becomes the main
// window only through its own first ping, which also destroys the others.
// While a close of the main window waits on its page, the page is left alone.
//
// The watchdog runs as a task, and only on a host whose windows hold pages;
// each check, like the ping command, runs on the main thread. The time
// values are separate atomics.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "app/shell/main_thread.h"
#include "app/windows/main_window.h"
#include "base/async/timer.h"
#include "base/time.h"
#include "platform/host.h"

namespace mirevak::app {

inline constexpr std::chrono::milliseconds kWatchdogTick{5000};
inline constexpr std::uint64_t kHeartbeatStaleMs = 25'000;
inline constexpr std::uint64_t kRebuildAfterReloadMs = 12'000;
inline constexpr std::uint64_t kRebuildIntervalMs = 60'000;
inline constexpr std::uint64_t kMaxRebuilds = 3;
inline constexpr std::string_view kRecoveryHeartbeatReason = "renderer recovery heartbeat";

// The window of a recovery window when the application has no configured
// "main" entry to copy.
platform::WindowConfig fallback_recovery_window_config(std::string label);

class RendererHeartbeat {
 public:
  RendererHeartbeat(MainWindowTracker& tracker, const base::Clock& clock);

  // Unix milliseconds of the clock; 0 before 1970.
  std::uint64_t now_millis() const;

  // last_heartbeat_ms := now (the setup step arms the watchdog this way).
  void set_last_heartbeat_now();

  // The command renderer_health_ping, from the window `label`.
  void renderer_health_ping(platform::Host& host, std::string_view label);

  // One check of the watchdog. `main_window_config` is the application's
  // configured "main" window, copied for a recovery window.
  void watchdog_tick(platform::Host& host, const std::optional<platform::WindowConfig>& main_window_config);

  // Every 5 s, posts one check to the main thread; ends only when stopped,
  // or at once when the host's windows hold no pages. Everything referenced
  // must outlive the task.
  asio::awaitable<void> watchdog(platform::Host& host, base::Sleeper& sleeper, PostToMain post_to_main,
                                 std::optional<platform::WindowConfig> main_window_config, std::stop_token stop = {});

  std::uint64_t last_heartbeat_ms() const { return last_heartbeat_ms_.load(); }
  std::uint64_t last_reload_ms() const { return last_reload_ms_.load(); }
  std::uint64_t last_rebuild_ms() const { return last_rebuild_ms_.load(); }
  std::uint64_t rebuild_count() const { return rebuild_count_.load(); }
  std::uint64_t recovery_window_counter() const { return recovery_window_counter_.load(); }
  bool watchdog_paused() const { return watchdog_paused_.load(); }

 private:
  void accept_heartbeat();
  void reload_main_window(platform::Host& host, std::uint64_t now);
  void create_recovery_window(platform::Host& host, std::uint64_t now,
                              const std::optional<platform::WindowConfig>& main_window_config);
  void pause();

  MainWindowTracker& tracker_;
  const base::Clock& clock_;
  std::atomic<std::uint64_t> last_heartbeat_ms_{0};
  std::atomic<std::uint64_t> last_reload_ms_{0};
  std::atomic<std::uint64_t> last_rebuild_ms_{0};
  std::atomic<std::uint64_t> rebuild_count_{0};
  std::atomic<std::uint64_t> recovery_window_counter_{0};
  std::atomic<bool> watchdog_paused_{false};
};

}  // namespace mirevak::app

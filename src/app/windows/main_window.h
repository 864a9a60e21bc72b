#pragma once
// Which window serves as the main window, its start-up reveal and its
// chrome.
//
// The configured window is "main"; when its page stalls the heartbeat
// watchdog may put a recovery window "main-recovery-{n}" in its place. All
// code that needs the main window (tray, start-up reveal, close handling)
// looks it up here. Host calls are made on the main thread.

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "app/shell/main_thread.h"
#include "base/async/timer.h"
#include "platform/host.h"

namespace mirevak::app {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kRecoveryWindowPrefix = "main-recovery-";

inline constexpr std::string_view kRendererLoadMilestone = "renderer load";
inline constexpr std::string_view kStartupFallbackMilestone = "startup fallback";
inline constexpr std::chrono::milliseconds kStartupFallbackDelay{5000};

// "main", or a label that begins with "main-recovery-".
bool is_main_window_label(std::string_view label);

// The label of the current main window and the pending start-up reveal.
// Safe to use from any thread.
class MainWindowTracker {
 public:
  std::string current_main_window_label() const;
  void set_main_window_label(std::string label);
  bool is_current_main_window(std::string_view label) const;

  // Arms the reveal by the first start-up milestone.
  void set_startup_reveal_pending();
  // Consumes the pending reveal: true for exactly one caller after arming.
  bool take_startup_reveal();

 private:
  mutable std::mutex mutex_;
  std::string label_{kMainWindowLabel};
  std::atomic<bool> reveal_pending_{false};
};

// The process's tracker.
MainWindowTracker& main_window_tracker();

// The window labelled as the current main window, else "main", else any
// window with a main label, else none.
std::optional<std::string> find_main_window(const platform::Host& host, const MainWindowTracker& tracker);

// Turns the native decorations off (the page draws its own title bar). A
// failure is logged.
void prepare_main_window_chrome(platform::Host& host, std::string_view label);

// Shows the window, then restores it from the minimised state and focuses
// it. Answers whether showing succeeded.
bool reveal_main_window(platform::Host& host, std::string_view label, std::string_view reason);

// The first call after the reveal was armed shows the main window, with the
// milestone as the reason; every other call does nothing.
void record_startup_milestone(platform::Host& host, MainWindowTracker& tracker, std::string_view milestone);

// Sleeps 5 s, then records "startup fallback" on the main thread. The host
// and the tracker must outlive the task.
asio::awaitable<void> startup_fallback(platform::Host& host, MainWindowTracker& tracker, base::Sleeper& sleeper,
                                       PostToMain post_to_main, std::stop_token stop = {});

}  // namespace mirevak::app

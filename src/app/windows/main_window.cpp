/*
 * Keeps track of which window is the main one and reveals it once at start-up. Reaching a
 * milestone consumes the armed flag, looks the window up and shows it; a delayed fallback takes
 * the same route, so whichever milestone comes first does the work. The label is guarded by a
 * mutex, the flag is a separate atomic.
 */
#include "app/windows/main_window.h"

#include "app/diagnostics/logging.h"

namespace mirevak::app {

bool is_main_window_label(std::string_view label) {
  return label == kMainWindowLabel || label.starts_with(kRecoveryWindowPrefix);
}

// Returns a copy made under the lock; a reference could be read while another thread replaces the
// label.
std::string MainWindowTracker::current_main_window_label() const {
  std::lock_guard lock(mutex_);
  return label_;
}

void MainWindowTracker::set_main_window_label(std::string label) {
  std::lock_guard lock(mutex_);
  label_ = std::move(label);
}

bool MainWindowTracker::is_current_main_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return label_ == label;
}

void MainWindowTracker::set_startup_reveal_pending() { reveal_pending_.store(true); }

// The exchange reads and clears in one step, so two milestones racing on different threads cannot
// both see true.
bool MainWindowTracker::take_startup_reveal() { return reveal_pending_.exchange(false); }

MainWindowTracker& main_window_tracker() {
  static MainWindowTracker tracker;
  return tracker;
}

// The tracked label may name a window that is already gone, so each candidate is checked against
// the host before it is answered.
std::optional<std::string> find_main_window(const platform::Host& host, const MainWindowTracker& tracker) {
  std::string current = tracker.current_main_window_label();
  if (host.window_exists(current)) return current;
  if (host.window_exists(kMainWindowLabel)) return std::string(kMainWindowLabel);
  for (auto& label : host.window_labels()) {
    if (is_main_window_label(label)) return std::move(label);
  }
  return std::nullopt;
}

void prepare_main_window_chrome(platform::Host& host, std::string_view label) {
  // The native title is not cleared: without decorations the window system
  // draws no title bar, and the host keeps the configured title for the
  // task switcher.
  if (auto done = host.set_decorations(label, false); !done) {
    logger(kAppLogTarget)->warn("Failed to disable native Windows decorations: {}", done.error().display());
  }
}

// Only a failed show ends the reveal early; failing to restore or focus still leaves a visible
// window and counts as success.
bool reveal_main_window(platform::Host& host, std::string_view label, std::string_view reason) {
  if (auto shown = host.show_window(label); !shown) {
    logger(kAppLogTarget)->warn("Failed to show main window after {}: {}", reason, shown.error().display());
    return false;
  }
  (void)host.unminimize_window(label);
  if (auto focused = host.focus_window(label); !focused) {
    logger(kAppLogTarget)->warn("Failed to focus main window after {}: {}", reason, focused.error().display());
  }
  return true;
}

void record_startup_milestone(platform::Host& host, MainWindowTracker& tracker, std::string_view milestone) {
  if (!tracker.take_startup_reveal()) return;
  // Without a main window the reveal is used up all the same.
  if (auto label = find_main_window(host, tracker)) reveal_main_window(host, *label, milestone);
}

asio::awaitable<void> startup_fallback(platform::Host& host, MainWindowTracker& tracker, base::Sleeper& sleeper,
                                       PostToMain post_to_main, std::stop_token stop) {
  // A cancelled sleep posts nothing. Otherwise the milestone is posted even if the window was
  // already revealed, and then finds the flag cleared and does nothing.
  if (co_await sleeper.sleep(kStartupFallbackDelay, stop) == base::SleepResult::Cancelled) co_return;
  post_to_main([&host, &tracker] { record_startup_milestone(host, tracker, kStartupFallbackMilestone); });
}

}  // namespace mirevak::app

#include "app/shell/hooks.h"

#include <memory>

#include "app/diagnostics/logging.h"
#include "app/shell/quitting.h"
#include "app/windows/page_close.h"
#include "app/windows/tray.h"
#include "platform/child_run.h"

namespace mirevak::app {

void on_page_load(platform::Host& host, MainWindowTracker& tracker, std::string_view label) {
  // Loads in recovery windows do not count as the start-up's first load.
  if (label == kMainWindowLabel) record_startup_milestone(host, tracker, kRendererLoadMilestone);
}

bool on_main_window_close_requested(const LifecycleHookPorts& ports, std::string_view label) {
  if (!is_main_window_label(label) || !ports.tracker.is_current_main_window(label) || app_quitting()) return false;
  // Closing that quits asks the page first, which may hold an unsaved edit.
  const auto quit = [&host = ports.host] { host.request_exit(0); };
  if (!ports.minimize_to_tray_on_close()) return quit_when_page_lets_go(ports.host, label, quit);
  if (auto tray = build_tray_menu(ports.host); !tray) {
    logger(kAppLogTarget)->warn("Failed to create tray before hiding window: {}", tray.error().display());
  }
  if (!ports.host.has_tray()) {
    // A desktop without a tray host: nothing could bring a hidden window
    // back or quit the program, so closing the window quits.
    return quit_when_page_lets_go(ports.host, label, quit);
  }
  (void)ports.host.hide_window(label);
  (void)ports.host.set_skip_taskbar(label, true);
  return true;
}

bool on_exit_requested(const std::function<bool()>& minimize_to_tray_on_close, std::optional<int> code) {
  if (app_quitting() || code) return false;
  if (!minimize_to_tray_on_close()) return false;
  logger(kAppLogTarget)->info("Preventing implicit exit while tray mode is enabled");
  return true;
}

void on_exit(const std::optional<Result<ConcurrencyInstance>>& instance) {
  // Scripts still running (a wait on a remote job) must not hold the exit.
  platform::end_running_children();
  if (!instance) return;
  Status cleaned = *instance ? remove_concurrency_instance_dir(**instance) : fail(instance->error());
  if (!cleaned) logger(kAppLogTarget)->warn("清理当前 MirevakVorn 全局并发实例失败: {}", cleaned.error().display());
}

void install_lifecycle_hooks(platform::HostHooks& hooks, LifecycleHookPorts ports) {
  auto shared = std::make_shared<LifecycleHookPorts>(std::move(ports));
  hooks.page_loaded = [shared](std::string_view label) { on_page_load(shared->host, shared->tracker, label); };
  hooks.close_requested = [shared](std::string_view label) { return on_main_window_close_requested(*shared, label); };
  hooks.exit_requested = [shared](std::optional<int> code) {
    return on_exit_requested(shared->minimize_to_tray_on_close, code);
  };
  hooks.exiting = [shared] { on_exit(shared->concurrency_instance()); };
}

}  // namespace mirevak::app

#pragma once
// What the application does when a page finishes loading, when the main
// window is asked to close and when the application is asked to exit or
// exits: the start-up milestone "renderer load", close-to-tray, and the
// removal of this process's concurrency instance directory at exit. The
// hooks run on the main thread; once app_quitting is set they no longer
// keep the application alive in the tray.

#include <functional>
#include <optional>
#include <string_view>

#include "app/shell/global_concurrency.h"
#include "app/windows/main_window.h"
#include "base/error.h"
#include "platform/host.h"

namespace mirevak::app {

// What the hooks consult. Everything referenced must outlive the host loop.
struct LifecycleHookPorts {
  platform::Host& host;
  MainWindowTracker& tracker;
  // The setting minimizeToTrayOnClose, read afresh for every decision.
  std::function<bool()> minimize_to_tray_on_close;
  // This process's concurrency instance, if it ever asked for one.
  std::function<std::optional<Result<ConcurrencyInstance>>()> concurrency_instance;
};

// A page finished loading: only the window exactly "main" records the
// start-up milestone "renderer load".
void on_page_load(platform::Host& host, MainWindowTracker& tracker, std::string_view label);

// A window is asked to close; answers true to prevent it. Only the current
// main window is kept alive in the tray, and only while not quitting;
// without close-to-tray, or when no tray can be made (a desktop without a
// tray host), its close exits the application with code 0.
bool on_main_window_close_requested(const LifecycleHookPorts& ports, std::string_view label);

// The application is asked to exit; answers true to prevent it. An exit
// with a code, or while quitting, always goes ahead; an implicit one (the
// last window went away) is held back in tray mode.
bool on_exit_requested(const std::function<bool()>& minimize_to_tray_on_close, std::optional<int> code);

// The event loop is ending: removes the instance directory if one was
// created, after verifying it. Problems are logged as warnings.
void on_exit(const std::optional<Result<ConcurrencyInstance>>& instance);

// Sets the page_loaded, close_requested, exit_requested and exiting hooks.
void install_lifecycle_hooks(platform::HostHooks& hooks, LifecycleHookPorts ports);

}  // namespace mirevak::app

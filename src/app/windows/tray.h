#pragma once
// The tray icon and its menu: bring the main window back, hide it, announce
// an update check to the page, restart, quit. The main window is always
// looked up through the tracker, so the tray also serves a recovery window
// that has taken over. Everything here but update_tray_menu runs on the
// main thread.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "app/windows/main_window.h"
#include "base/error.h"
#include "platform/host.h"

namespace mirevak::app {

inline constexpr std::string_view kTrayId = "MirevakVorn";
inline constexpr std::string_view kCheckUpdatesEvent = "app-check-updates";

// Menu item ids, in menu order.
inline constexpr std::string_view kTrayShowMain = "show_main";
inline constexpr std::string_view kTrayHideToTray = "hide_to_tray";
inline constexpr std::string_view kTrayCheckUpdate = "check_update";
inline constexpr std::string_view kTrayRestart = "restart";
inline constexpr std::string_view kTrayQuit = "quit";

enum class TrayLanguage { English, Chinese };

// Chinese when the value (LANG if set and valid UTF-8, else LC_ALL if so)
// begins with the lower-case letters "zh"; English otherwise.
TrayLanguage tray_language(std::optional<std::string_view> lang, std::optional<std::string_view> lc_all);
// The same from the process environment.
TrayLanguage tray_language_from_environment();

// The five items of the menu in the given language.
std::vector<platform::TrayItem> tray_menu_items(TrayLanguage language);

// Creates the tray unless it exists. Answers true when it created it, false
// when one was already there (unchanged, in its first language), or the
// host's error text as a Message.
Result<bool> build_tray_menu(platform::Host& host);

// Shows, restores and focuses the main window and puts it back on the
// taskbar; errors are ignored.
void show_main_window(platform::Host& host, const MainWindowTracker& tracker);
// Hides the main window and takes it off the taskbar; errors are ignored.
void hide_main_window_to_tray(platform::Host& host, const MainWindowTracker& tracker);

// The host's tray hook: "" is a click on the icon (which shows the main
// window), anything else a menu item. `restart` restarts the application at
// once; the tray's restart does not set app_quitting.
void on_tray_activated(platform::Host& host, const MainWindowTracker& tracker, std::string_view item_id,
                       const std::function<void()>& restart);

// The command update_tray_menu: build_tray_menu on the main thread.
asio::awaitable<Result<bool>> update_tray_menu(platform::Host& host);

}  // namespace mirevak::app

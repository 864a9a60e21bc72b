/*
 * Builds the tray menu and carries out its items. Activations look up the current main window each
 * time instead of keeping a label, and the two items that end the program go through the page's
 * consent when a main window exists. The menu's language is read from the environment when the
 * tray is created.
 */
#include "app/windows/tray.h"

#include <cstdlib>
#include <string>

#include "app/shell/main_thread.h"
#include "app/windows/page_close.h"
#include "base/json.h"
#include "base/text.h"

namespace mirevak::app {

namespace {

std::optional<std::string_view> usable(std::optional<std::string_view> value) {
  if (value && base::is_valid_utf8(*value)) return value;
  return std::nullopt;
}

// The view points into the environment's own storage, so it is meant for immediate use, not for
// keeping.
std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

// The second value is consulted only when the first is unset or not valid UTF-8: "en_US" with
// "zh_CN" gives English, while an unset first value with "zh_CN" gives Chinese.
TrayLanguage tray_language(std::optional<std::string_view> lang, std::optional<std::string_view> lc_all) {
  auto value = usable(lang);
  if (!value) value = usable(lc_all);
  return value && value->starts_with("zh") ? TrayLanguage::Chinese : TrayLanguage::English;
}

TrayLanguage tray_language_from_environment() { return tray_language(env("LANG"), env("LC_ALL")); }

std::vector<platform::TrayItem> tray_menu_items(TrayLanguage language) {
  const bool zh = language == TrayLanguage::Chinese;
  return {
      {std::string(kTrayShowMain), zh ? "显示窗口" : "Show Window"},
      {std::string(kTrayHideToTray), zh ? "隐藏到托盘" : "Hide to Tray"},
      {std::string(kTrayCheckUpdate), zh ? "检查更新" : "Check for Updates"},
      {std::string(kTrayRestart), zh ? "重启应用" : "Restart App"},
      {std::string(kTrayQuit), zh ? "退出" : "Quit"},
  };
}

Result<bool> build_tray_menu(platform::Host& host) {
  // The early answer makes repeated calls harmless: a second one neither adds an icon nor changes
  // the menu.
  if (host.has_tray()) return false;
  platform::TrayConfig config;
  config.id = std::string(kTrayId);
  config.tooltip = std::string(kTrayId);
  config.items = tray_menu_items(tray_language_from_environment());
  if (auto created = host.create_tray(config); !created) return fail(AppError::message(created.error().display()));
  return true;
}

void show_main_window(platform::Host& host, const MainWindowTracker& tracker) {
  auto label = find_main_window(host, tracker);
  if (!label) return;
  (void)host.show_window(*label);
  (void)host.unminimize_window(*label);
  (void)host.focus_window(*label);
  (void)host.set_skip_taskbar(*label, false);
}

// A hidden window also leaves the taskbar; show_main_window undoes both steps.
void hide_main_window_to_tray(platform::Host& host, const MainWindowTracker& tracker) {
  auto label = find_main_window(host, tracker);
  if (!label) return;
  (void)host.hide_window(*label);
  (void)host.set_skip_taskbar(*label, true);
}

// An id that matches no branch does nothing.
void on_tray_activated(platform::Host& host, const MainWindowTracker& tracker, std::string_view item_id,
                       const std::function<void()>& restart) {
  if (item_id.empty() || item_id == kTrayShowMain) {
    show_main_window(host, tracker);
  } else if (item_id == kTrayHideToTray) {
    hide_main_window_to_tray(host, tracker);
  } else if (item_id == kTrayCheckUpdate) {
    // Only announces the check; the page has to act on the event.
    host.emit(kCheckUpdatesEvent, Json{{"source", "tray"}});
    show_main_window(host, tracker);
  } else if (item_id == kTrayRestart || item_id == kTrayQuit) {
    // Both end the page: it is asked first, and may hold an unsaved edit.
    std::function<void()> quit = [&host] {
      host.remove_tray();
      host.request_exit(0);
    };
    // Restart replaces the whole quit action, so the tray removal and exit request above do not
    // run for it.
    if (item_id == kTrayRestart) quit = restart;
    // An empty restart callback stops here, before the page is asked about a quit that could not
    // follow.
    if (!quit) return;
    // Without a main window there is no page to ask, so the action runs at once. With one, the
    // returned answer is dropped because no window close is waiting on it.
    const auto label = find_main_window(host, tracker);
    if (label)
      (void)quit_when_page_lets_go(host, *label, std::move(quit));
    else
      quit();
  }
}

asio::awaitable<Result<bool>> update_tray_menu(platform::Host& host) {
  auto build = [&host] { return build_tray_menu(host); };
  co_return co_await run_on_main(host, build);
}

}  // namespace mirevak::app

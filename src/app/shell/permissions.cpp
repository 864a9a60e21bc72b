/*
 * Decides from fixed tables which command keys a window may call, and which kinds of address may
 * be opened. A window's label is first mapped to a capability, and the capability picks the tables
 * that are searched for the key. Whatever matches nothing is refused, so a command stays closed to
 * pages until its key is entered here. The listing of grants runs its candidates through the same
 * check, so it never shows a call that the check would refuse.
 */
#include "app/shell/permissions.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/windows/main_window.h"

namespace mirevak::app {

namespace {

// What every window that matches a capability gets: the default sets of the
// shell's own groups.
constexpr std::array kCoreDefaults = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|shell_version",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|theme",
    "plugin:window|title",
};

// The main windows' own grants beyond the defaults.
constexpr std::array kMainExtras = {
    "plugin:window|close",
    "plugin:window|minimize",
    "plugin:window|toggle_maximize",
    "plugin:window|unminimize",
    "plugin:window|start_dragging",
    "plugin:window|set_focus",
    "plugin:window|show",
    "plugin:window|set_always_on_top",
    "plugin:window|set_decorations",
    "plugin:window|set_skip_taskbar",
    "plugin:webview|create_webview_window",
    "plugin:dialog|message",
    "plugin:dialog|open",
    "plugin:dialog|save",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:process|restart",
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|download_and_install",
    "plugin:updater|install",
};

// The credits-detail and recharge windows' grants beyond the defaults.
constexpr std::array kExtraWindowExtras = {"plugin:window|close", "plugin:window|set_focus", "plugin:window|show"};

// None stands for a label that no rule recognises; it grants nothing, not even the core defaults.
enum class Capability { None, Main, ExtraWindow };

// The main-window test comes first, so a label that satisfied both tests would count as Main. The
// other two labels are compared whole and by case: "Recharge" does not match "recharge".
Capability capability_of(std::string_view label) {
  if (is_main_window_label(label)) return Capability::Main;
  if (label == "credits-detail" || label == "recharge") return Capability::ExtraWindow;
  return Capability::None;
}

template <std::size_t N>
bool contains(const std::array<const char*, N>& keys, std::string_view key) {
  // With a string_view on one side, == compares characters; two const char pointers would compare
  // addresses. The whole key must match, not a prefix.
  return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; });
}

}  // namespace

bool shell_call_allowed(std::string_view key, std::string_view label) {
  switch (capability_of(label)) {
    case Capability::None: return false;
    case Capability::Main: return contains(kCoreDefaults, key) || contains(kMainExtras, key);
    // For "recharge", "plugin:window|show" is found in the second table and allowed, while
    // "plugin:window|minimize" is in neither and refused.
    case Capability::ExtraWindow: return contains(kCoreDefaults, key) || contains(kExtraWindowExtras, key);
  }
  return false;
}

// The candidates come from the core and main tables alone. That covers the extra windows too,
// since their three additional keys also stand in kMainExtras; a key added only to
// kExtraWindowExtras would be allowed but not listed. The views point at string literals, so they
// stay valid after the return.
std::vector<std::string_view> granted_shell_calls(std::string_view label) {
  std::vector<std::string_view> out;
  auto add = [&](const auto& keys) {
    for (const char* k : keys)
      if (shell_call_allowed(k, label)) out.emplace_back(k);
  };
  add(kCoreDefaults);
  add(kMainExtras);
  std::sort(out.begin(), out.end());
  // unique drops only neighbouring duplicates, so the sort has to come first.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Only the start of the address is compared, and by case: "mailto:" passes, while "MAILTO:" and
// "file:" are refused.
bool opener_url_allowed(std::string_view url) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"})
    if (url.starts_with(prefix)) return true;
  return false;
}

}  // namespace mirevak::app

#pragma once
// Launch at login: an XDG autostart entry for the running executable with
// the single argument "--start-on-boot", at
// "$XDG_CONFIG_HOME/autostart/MirevakVorn.desktop" (default "~/.config").
// The entry is built afresh for every operation, so a moved executable is
// picked up the next time the page switches it on.

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace mirevak::app {

inline constexpr const char* kAutoLaunchLogTarget = "mirevak_vorn_lib::auto_launch";
inline constexpr const char* kAutoLaunchAppName = "MirevakVorn";
inline constexpr const char* kStartOnBootArg = "--start-on-boot";

struct AutoLaunchEntry {
  std::string app_name = kAutoLaunchAppName;
  std::string app_path;  // UTF-8; bytes that are not are replaced by U+FFFD
  std::vector<std::string> args{kStartOnBootArg};
  std::filesystem::path file;  // the autostart file
};

// The entry for the running executable. Errors: "无法获取应用路径: {cause}",
// or "创建开机自启项失败: {cause}" when there is no configuration folder.
Result<AutoLaunchEntry> auto_launch_entry();

// The Exec value of a desktop entry: each argument quoted by freedesktop.org's
// desktop-entry rules where needed, then escaped as a string value.
std::string desktop_exec_value(const std::vector<std::string>& argv);

// The whole autostart file.
std::string autostart_file_content(const AutoLaunchEntry& entry);

// Whether the entry is on. Errors: the entry's own, or
// "检查开机自启状态失败: {cause}".
Result<bool> auto_launch_status();

// The command set_auto_launch: answers true, or one message carrying the
// prefix "启用开机自启失败: " (or "禁用开机自启失败: ") once.
Result<bool> set_auto_launch(bool enabled);
// The command get_auto_launch_status: "获取开机自启状态失败: {error}" on failure.
Result<bool> get_auto_launch_status();

}  // namespace mirevak::app

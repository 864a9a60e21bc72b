/*
 * Turns launch at login on by writing a desktop entry file and off by deleting it; the file's
 * presence is the only record of the setting. Both the switch and the query first build an entry
 * describing the running executable and the file's location, then act on that path. Errors gain a
 * prefix at each level on the way out, so where a message is wrapped decides what the page reads.
 */
#include "app/configuration/auto_launch.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#include "app/app_refusals.h"
#include "app/diagnostics/logging.h"
#include "base/cause.h"
#include "base/fs.h"
#include "base/text.h"
#include "platform/user_folders.h"

namespace mirevak::app {

namespace fs = std::filesystem;

namespace {

// A failure of switching or querying, in the words of its cause.
std::string cause_text(const AppError& error) {
  // Io errors are put together by hand as path and source; other kinds use their own display text.
  if (error.kind == AppError::Kind::Io) return error.path + ": " + error.source;
  return error.display();
}

bool needs_quoting(std::string_view arg) {
  // An empty argument has to be written as a pair of quotes, or it would disappear between the
  // spaces.
  if (arg.empty()) return true;
  return arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

Status switch_on(const AutoLaunchEntry& entry) {
  // The autostart folder may not exist yet, so missing parents are created along with the file.
  base::AtomicWriteOptions options;
  options.mode = 0644;
  options.create_parents = true;
  return base::atomic_write(entry.file, autostart_file_content(entry), options);
}

Status switch_off(const AutoLaunchEntry& entry) {
  std::error_code ec;
  fs::remove(entry.file, ec);  // the link itself, never its target; missing is fine
  if (ec) return fail(io_error_at(entry.file.string(), ec));
  return {};
}

Result<bool> is_on(const AutoLaunchEntry& entry) {
  std::error_code ec;
  const auto status = fs::status(entry.file, ec);
  // Tested before ec, because a missing file may set ec as well, and missing simply means off.
  // fs::status follows links, so a dangling link also reads as off, and a directory at this path
  // gives false rather than an error.
  if (status.type() == fs::file_type::not_found) return false;
  if (ec) return fail(io_error_at(entry.file.string(), ec));
  return status.type() == fs::file_type::regular;
}

// Switches the entry on or off; failures read "<prefix><cause>".
Status switch_entry(const AutoLaunchEntry& entry, bool enabled) {
  auto done = enabled ? switch_on(entry) : switch_off(entry);
  if (!done)
    return fail(AppError::message(base::with_cause(enabled ? kEnableAutoLaunchFailedText : kDisableAutoLaunchFailedText,
                                                   cause_text(done.error()))));
  logger(kAutoLaunchLogTarget)->info(enabled ? "已启用开机自启" : "已禁用开机自启");
  return {};
}

}  // namespace

Result<AutoLaunchEntry> auto_launch_entry() {
  std::error_code ec;
  // On Linux this link names the executable of the current process, whatever the working folder or
  // the way it was started.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(AppError::message(base::with_cause(kNoAppPathText, os_error_text(ec))));
  auto config_home = platform::user_config_dir();
  if (!config_home) {
    return fail(
        AppError::message(base::with_cause(kCreateAutoLaunchFailedText, "no home folder to hold the autostart entry")));
  }
  AutoLaunchEntry entry;
  entry.app_path = base::lossy_utf8(exe.native());
  entry.file = *config_home / "autostart" / (std::string(kAutoLaunchAppName) + ".desktop");
  return entry;
}

// Works in two passes: quote and join the arguments, then escape the joined text. For example,
// /opt/a$b needs quoting and becomes "/opt/a\$b" in the first pass; the second doubles the
// backslash, giving "/opt/a\\$b". An argument such as 50% needs no quotes and ends as 50%%.
std::string desktop_exec_value(const std::vector<std::string>& argv) {
  std::string command;
  for (const auto& arg : argv) {
    if (!command.empty()) command += ' ';
    if (!needs_quoting(arg)) {
      command += arg;
      continue;
    }
    command += '"';
    for (char c : arg) {
      // Inside double quotes these four characters need a backslash; the others that forced
      // quoting, such as a space or &, are covered by the quotes alone.
      if (c == '"' || c == '`' || c == '$' || c == '\\') command += '\\';
      command += c;
    }
    command += '"';
  }
  // Field codes come next ("%%" is a literal percent sign), and last the
  // escapes of a string value, which readers undo first.
  std::string value;
  for (char c : command) {
    switch (c) {
      case '%': value += "%%"; break;
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

std::string autostart_file_content(const AutoLaunchEntry& entry) {
  // The program path must come first, since the first word of Exec is what gets run.
  std::vector<std::string> argv{entry.app_path};
  argv.insert(argv.end(), entry.args.begin(), entry.args.end());
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         entry.app_name +
         "\n"
         "Exec=" +
         desktop_exec_value(argv) +
         "\n"
         "Terminal=false\n";
}

Result<bool> auto_launch_status() {
  auto entry = auto_launch_entry();
  if (!entry) return fail(entry.error());
  auto on = is_on(*entry);
  if (!on) return fail(AppError::message(base::with_cause(kCheckAutoLaunchFailedText, cause_text(on.error()))));
  return *on;
}

Result<bool> set_auto_launch(bool enabled) {
  // Switching errors carry the prefix already; the entry's errors get it
  // here, so the answer carries it exactly once either way.
  auto entry = auto_launch_entry();
  if (!entry)
    return fail(AppError::message(base::with_cause(enabled ? kEnableAutoLaunchFailedText : kDisableAutoLaunchFailedText,
                                                   entry.error().display())));
  if (auto done = switch_entry(*entry, enabled); !done) return fail(done.error());
  // True means the switch succeeded, also when turning off; it is not the new state.
  return true;
}

Result<bool> get_auto_launch_status() {
  auto on = auto_launch_status();
  // Adds an outer prefix to a message that already has one: a failed file check reads as query
  // prefix, check prefix, then cause.
  if (!on) return fail(AppError::message(base::with_cause(kQueryAutoLaunchFailedText, on.error().display())));
  return *on;
}

}  // namespace mirevak::app

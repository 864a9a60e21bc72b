/*
 * Moves a prepared folder to its install place and answers where it ended up, which may be a
 * sibling of the wanted name. replace_runtime_dir picks a free name, then tries the rename through
 * SwapPorts up to eight times: a taken name leads to a new name, a passing refusal to a wait, and
 * another error straight to the copy. Only when the copy fails too does the caller get an error,
 * and that one words the last rename refusal, not the copy's.
 */
#include "runtimes/runtime_swap.h"
#include "base/cause.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/log.h"
#include "runtimes/archive.h"
#include "runtimes/housekeeping.h"
#include "runtimes/runtimes_refusals.h"
#include "runtimes/swap_log_lines.h"

namespace mirevak::runtimes {

namespace {

// Refusals that pass: another program (an indexer, a virus scanner) holds
// the folder for a moment.
bool is_retryable(int e) { return e == EACCES || e == EPERM || e == EBUSY || e == ETXTBSY; }
// Narrower than is_retryable: EBUSY and ETXTBSY are waited out as well, but only these two add the
// hint about a folder in use.
bool is_permission_denied(int e) { return e == EACCES || e == EPERM; }

// final_dir when free, else "{name}-{timestamp}-{n}" for the first free n
// below 100, else "{name}-{timestamp}-{pid}".
fs::path free_destination(const fs::path& final_dir) {
  if (!exists_no_follow(final_dir)) return final_dir;
  std::string name = final_dir.filename().string();
  if (name.empty()) name = "runtime";
  const fs::path parent = final_dir.parent_path();
  for (int n = 0; n < 100; ++n) {
    fs::path candidate = parent / (name + "-" + runtime_timestamp() + "-" + std::to_string(n));
    if (!exists_no_follow(candidate)) return candidate;
  }
  return parent / (name + "-" + timestamp_pid_suffix());
}

}  // namespace

SwapPorts default_swap_ports() {
  return SwapPorts{
      .rename =
          [](const fs::path& from, const fs::path& to) {
            // RENAME_NOREPLACE makes the kernel check and rename in one step, so a folder that
            // appears after free_destination looked gives EEXIST instead of being replaced.
            return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
          },
      .sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
  };
}

Result<fs::path> replace_runtime_dir(const fs::path& staged, const fs::path& final_dir, std::string_view label,
                                     const SwapPorts& ports) {
  const std::string name(label);
  std::error_code ec;
  if (!fs::is_directory(staged, ec)) {
    return fail(AppError::message(base::with_cause(fmt::format(kStagingFolderMissingText, name), staged.string())));
  }
  const fs::path parent = final_dir.parent_path();
  if (parent.empty())
    return fail(AppError::message(base::with_cause(fmt::format(kInstallParentUnknownText, name), final_dir.string())));
  fs::create_directories(parent, ec);
  if (ec)
    return fail(AppError::message(base::with_cause(fmt::format(kInstallParentFailedText, name), os_error_text(ec))));

  auto log = base::named_logger(kResourcesLogTarget);
  fs::path destination = free_destination(final_dir);
  int last_error = 0;
  for (int attempt = 1; attempt <= kRenameAttempts; ++attempt) {
    last_error = ports.rename(staged, destination);
    if (last_error == 0) return destination;
    if (last_error == EEXIST || last_error == ENOTEMPTY) {
      // Taken since it was chosen: another name, never the other folder.
      destination = free_destination(final_dir);
      continue;
    }
    // An error such as EXDEV, where the two paths lie on different file systems, does not pass
    // with time, so it goes to the copy at once. The last attempt skips the wait, as no rename
    // would follow it.
    if (!is_retryable(last_error) || attempt == kRenameAttempts) break;
    log->warn(kRenameRefusedLine, name, attempt);
    // The waits grow from 150 ms after attempt 1 to 1050 ms after attempt 7, 4.2 s in all when
    // each attempt is refused this way.
    ports.sleep(kRenameRetryStep * attempt);
  }

  // The copy never goes into a folder that someone else made meanwhile.
  if (exists_no_follow(destination)) destination = free_destination(final_dir);
  log->warn(kCopyInsteadLine, name, destination.string());
  auto copied = copy_runtime_tree(staged, destination);
  if (copied) {
    (void)base::remove_tree(staged);
    return destination;
  }
  log->warn(kCopyFailedLine, name, copied.error().display());
  (void)base::remove_tree(destination);
  const std::string_view hint = is_permission_denied(last_error) ? kFolderInUseText : "";
  return fail(AppError::message(fmt::format("{}: {}: {}{}: {}{}", kReplaceFailedText, name, os_error_text(last_error),
                                            kTargetFolderWord, destination.string(), hint)));
}

}  // namespace mirevak::runtimes

#include "runtimes/runtime_swap.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <string>
#include <thread>

#include "base/fs.h"
#include "base/log.h"
#include "runtimes/archive.h"
#include "runtimes/housekeeping.h"

namespace mirevak::runtimes {

namespace {

// Refusals that pass: another program (an indexer, a virus scanner) holds
// the folder for a moment.
bool is_retryable(int e) { return e == EACCES || e == EPERM || e == EBUSY || e == ETXTBSY; }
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
    return fail(AppError::message(name + " 安装临时目录不存在: " + staged.string()));
  }
  const fs::path parent = final_dir.parent_path();
  if (parent.empty()) return fail(AppError::message("无法解析 " + name + " 安装父目录: " + final_dir.string()));
  fs::create_directories(parent, ec);
  if (ec) return fail(AppError::message("创建 " + name + " 安装父目录失败: " + os_error_text(ec)));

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
    if (!is_retryable(last_error) || attempt == kRenameAttempts) break;
    log->warn("替换 {} 运行时目录第 {} 次改名被拒（可能被杀软/索引器占用），重试中", name, attempt);
    ports.sleep(kRenameRetryStep * attempt);
  }

  // The copy never goes into a folder that someone else made meanwhile.
  if (exists_no_follow(destination)) destination = free_destination(final_dir);
  log->warn("替换 {} 运行时目录改名多次失败，改用复制兜底: {}", name, destination.string());
  auto copied = copy_runtime_tree(staged, destination);
  if (copied) {
    (void)base::remove_tree(staged);
    return destination;
  }
  log->warn("替换 {} 运行时目录复制兜底失败: {}", name, copied.error().display());
  (void)base::remove_tree(destination);
  const std::string hint = is_permission_denied(last_error)
                               ? "；目录可能正被运行中的进程占用，请关闭 Mirevak/Codex/FFmpeg 相关任务后重试"
                               : "";
  return fail(AppError::message("替换运行时目录失败: " + name + ": " + os_error_text(last_error) +
                                "，目标目录: " + destination.string() + hint));
}

}  // namespace mirevak::runtimes

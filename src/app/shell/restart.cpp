#include "app/shell/restart.h"

#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>

#include <spdlog/spdlog.h>

#include "app/diagnostics/logging.h"
#include "app/shell/quitting.h"
#include "base/fs.h"
#include "updater/package_install.h"

namespace mirevak::app {

bool restart_app(base::Runtime& runtime, base::Sleeper& sleeper, std::function<void()> restart) {
  set_app_quitting();
  runtime.spawn([&sleeper, restart = std::move(restart)]() -> asio::awaitable<void> {
    co_await sleeper.sleep(kRestartDelay);
    restart();
  });
  return true;
}

Result<std::vector<std::string>> process_arguments() {
  auto bytes = base::read_file("/proc/self/cmdline");
  if (!bytes) return fail(bytes.error());
  std::vector<std::string> args;
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return args;
}

Status restart_process(const std::function<void()>& exit_cleanup) {
  // Read before the clean-up, which may take files away.
  auto args = process_arguments();
  if (!args) return fail(args.error());
  if (args->empty()) args->push_back("/proc/self/exe");

  if (exit_cleanup) exit_cleanup();
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& each) { each->flush(); });

  std::vector<char*> argv;
  for (auto& arg : *args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The new process opens its own log, database and sockets; ours must not
  // leak into it. Marked rather than closed, so a failed exec loses nothing.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // The program's path rather than /proc/self/exe: after an update has
  // replaced the file, only the path leads to the new version.
  const auto& program = updater::running_executable();
  ::execv(program.c_str(), argv.data());
  if (errno == ENOENT) ::execv("/proc/self/exe", argv.data());
  const int error = errno;
  logger(kAppLogTarget)->error("Failed to restart the application: {}", os_error_text(error));
  return fail(io_error_at("/proc/self/exe", error));
}

}  // namespace mirevak::app

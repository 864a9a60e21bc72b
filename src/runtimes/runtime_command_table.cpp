/*
 * Ties four page commands to handlers that ask the callbacks of RuntimeCommandSources for the
 * tools folder, the installer or the start-up object on each call, so the table can be built
 * before those objects exist. Repair is a coroutine that awaits the installs, while the other
 * three return their answer directly.
 */
#include "runtimes/runtime_command_table.h"

#include "commands/binding.h"
#include "runtimes/diagnostics.h"
#include "runtimes/repair.h"
#include "runtimes/startup_status.h"

namespace mirevak::runtimes {

using commands::Call;

// The handlers capture `s` by value because they outlive this call, and the reference may not.
commands::CommandTable runtime_command_table(const RuntimeCommandSources& s) {
  auto not_ready = [](const Call& call) { return AppError::message(commands::unavailable_text(call.command)); };
  return {
      commands::main_command(
          "get_runtime_diagnostics",
          [s](const Call&) -> Result<std::vector<RuntimeDiagnostic>> { return runtime_diagnostics(s.tools_dir()); }),
      commands::task_command("repair_runtime_resources",
                             [s, not_ready](const Call& call) -> asio::awaitable<Result<RuntimeStatus>> {
                               RuntimeInstaller* installer = s.installer();
                               if (!installer) co_return fail(not_ready(call));
                               co_return co_await repair_runtime_resources(*installer);
                             }),
      commands::main_command("startup_resource_status",
                             [s](const Call&) -> Result<StartupResourceStatus> {
                               StartupResources* startup = s.startup();
                               // Asking for the status before setup gets the initial status, while
                               // a retry at that point is refused because there is nothing to
                               // restart.
                               return startup ? startup->current() : initial_startup_resource_status();
                             }),
      commands::main_command("startup_resource_retry",
                             [s, not_ready](const Call& call) -> Result<StartupResourceStatus> {
                               StartupResources* startup = s.startup();
                               if (!startup) return fail(not_ready(call));
                               return startup->retry();
                             }),
  };
}

}  // namespace mirevak::runtimes

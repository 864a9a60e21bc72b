/*
 * Awaits the installs in the order of kAllRuntimes, then builds the status from their error texts
 * and diagnostics taken afterwards.
 */
#include "runtimes/repair.h"

namespace mirevak::runtimes {

asio::awaitable<RuntimeStatus> repair_runtime_resources(RuntimeInstaller& installer) {
  std::vector<std::optional<std::string>> results;
  auto manifest = std::make_shared<SharedManifest>();
  for (RuntimeKind kind : kAllRuntimes) {
    Status installed = co_await installer.install(kind, manifest);
    // Each install adds one entry, empty on success, so positions match kAllRuntimes.
    results.push_back(installed ? std::nullopt : std::optional(installed.error().display()));
  }
  auto diagnostics = co_await installer.runtime().spawn_blocking(&runtime_diagnostics, installer.tools_dir());
  co_return build_runtime_status(std::move(results), std::move(diagnostics));
}

}  // namespace mirevak::runtimes

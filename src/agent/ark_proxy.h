#pragma once
// The local request proxy of the Ark model provider: a small Node script in
// a private temporary folder, listening on loopback. One proxy serves the
// process; a new one replaces it, and it ends with the process.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "records/turn_inputs.h"

namespace mirevak::agent {

std::string_view ark_proxy_script();

// The target host for a configured base URL: Ark's Shanghai host when the
// URL names it, else its Beijing host.
std::string ark_proxy_target(std::string_view base_url);

class ArkProxySlot {
 public:
  ArkProxySlot() = default;
  ArkProxySlot(const ArkProxySlot&) = delete;
  ArkProxySlot& operator=(const ArkProxySlot&) = delete;
  ~ArkProxySlot();

  // Starts a proxy and answers its base address
  // ("http://127.0.0.1:<port>/api/v3"), or none when it did not report
  // ready within 2 seconds (it is then stopped and its folder removed).
  std::optional<std::string> start(const records::CodexSelectedModelConfig& config,
                                   const std::optional<std::filesystem::path>& node_dir);

 private:
  struct Running {
    pid_t pid = -1;
    int pidfd = -1;
    std::filesystem::path dir;
  };
  static void stop(Running& proxy);

  std::mutex mutex_;
  std::optional<Running> running_;
};

}  // namespace mirevak::agent

#pragma once
// Moving a fully prepared runtime folder into place by one rename, never
// over an existing folder: when the wanted name is taken, a fresh sibling
// name is used. A rename refused for lack of permission or a busy file is
// tried again with growing waits; when renaming does not work, the tree is
// copied instead.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "base/error.h"

namespace mirevak::runtimes {

namespace fs = std::filesystem;

// The file-system steps that tests replace to provoke refusals.
struct SwapPorts {
  // Renames without replacing an existing entry; answers 0 or an errno value.
  std::function<int(const fs::path& from, const fs::path& to)> rename;
  std::function<void(std::chrono::milliseconds)> sleep;
};
SwapPorts default_swap_ports();

inline constexpr int kRenameAttempts = 8;
inline constexpr std::chrono::milliseconds kRenameRetryStep{150};

// Answers the folder actually used, or a message text naming the label.
Result<fs::path> replace_runtime_dir(const fs::path& staged, const fs::path& final_dir, std::string_view label,
                                     const SwapPorts& ports = default_swap_ports());

}  // namespace mirevak::runtimes

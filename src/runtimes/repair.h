#pragma once
// The page's repair of the downloaded runtimes: FFmpeg, Codex and Node are
// installed one after another (a failure does not stop the next), then the
// diagnostics are taken and both folded into one RuntimeStatus. An install
// failure is part of the answer, never the command's own error.

#include <asio/awaitable.hpp>

#include "runtimes/diagnostics.h"
#include "runtimes/install.h"

namespace mirevak::runtimes {

asio::awaitable<RuntimeStatus> repair_runtime_resources(RuntimeInstaller& installer);

}  // namespace mirevak::runtimes

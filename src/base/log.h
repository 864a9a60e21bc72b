#pragma once
// Loggers named after their log target, for subsystems below the shell.

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace mirevak::base {

// The logger registered under `target`; when none is registered yet, one
// that writes to the default logger's sinks is registered. The shell's
// loggers share the same output, so a subsystem's records land in the log
// file once it is attached.
std::shared_ptr<spdlog::logger> named_logger(std::string_view target);

}  // namespace mirevak::base

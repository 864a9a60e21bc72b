#pragma once
// The store's logger, named after its log target.

#include <memory>

#include <spdlog/logger.h>

namespace mirevak::store {

inline constexpr const char* kLogTarget = "mirevak_vorn_lib::database";

// The logger registered under kLogTarget; when none is registered yet, one
// that writes to the default logger's sinks is registered.
std::shared_ptr<spdlog::logger> database_log();

}  // namespace mirevak::store

#pragma once
// The agent client's logger. Diagnostic records begin "[codex-diagnostic]".

#include <memory>

#include <spdlog/logger.h>

namespace mirevak::agent {

inline constexpr const char* kLogTarget = "mirevak_vorn_lib::commands::codex_app_server";

std::shared_ptr<spdlog::logger> agent_log();

}  // namespace mirevak::agent

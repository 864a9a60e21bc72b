#pragma once
// The member-service client's logger, named after its log target.

#include <memory>

#include <spdlog/logger.h>

namespace mirevak::member {

inline constexpr const char* kLogTarget = "mirevak_vorn_lib::services::mirevak";

std::shared_ptr<spdlog::logger> member_log();

}  // namespace mirevak::member

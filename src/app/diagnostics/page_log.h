#pragma once
// The page's log records: written into the application's log under the
// page's own target, and warnings and errors passed on to crash reporting.

#include <optional>
#include <string>
#include <string_view>

#include <spdlog/common.h>

#include "app/diagnostics/crash_reporting.h"
#include "base/error.h"

namespace mirevak::app {

// The module of the page's records (our log lines show only the target).
inline constexpr const char* kMiscCommandsModule = "mirevak_vorn_lib::commands::misc";
inline constexpr const char* kDefaultPageLogTarget = "frontend";

struct PageLogLevel {
  spdlog::level::level_enum level = spdlog::level::info;
  std::optional<CrashLevel> forwarded;  // set for warnings and errors
};

// The level text trimmed and lower-cased: "error"; "warn" or "warning";
// "debug"; "trace"; anything else is info.
PageLogLevel page_log_level(std::string_view level_text);

// The target trimmed, or "frontend" when it is missing or blank.
std::string page_log_target(const std::optional<std::string>& target);

// app_log: one record with the message unchanged, then the forwarding.
// Never fails.
Status app_log(const std::string& level, const std::string& message, const std::optional<std::string>& target);

// Sends a warning or an error to the reporter, tagged "log.target" for this
// event only; does nothing for other levels or without a reporter.
void capture_frontend_log(std::string_view level, const std::string& message, const std::string& target,
                          CrashReporter* reporter);

}  // namespace mirevak::app

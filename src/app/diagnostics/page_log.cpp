/*
 * Sends a page's log record two ways, through the logger of its target and, for warnings and
 * errors, to the crash reporter, with the target resolved once so that both carry the same one.
 */
#include "app/diagnostics/page_log.h"

#include "app/diagnostics/logging.h"
#include "base/text.h"

namespace mirevak::app {

PageLogLevel page_log_level(std::string_view level_text) {
  const std::string level = base::to_lower(base::trim_unicode(level_text));
  if (level == "error") return {spdlog::level::err, CrashLevel::Error};
  if (level == "warn" || level == "warning") return {spdlog::level::warn, CrashLevel::Warning};
  // Loggers from logger() start at level info, so debug and trace records are dropped unless that
  // level is lowered.
  if (level == "debug") return {spdlog::level::debug, std::nullopt};
  if (level == "trace") return {spdlog::level::trace, std::nullopt};
  // Unknown and empty texts end here: " Warning " is forwarded, while "fatal" is logged as info
  // and not reported.
  return {spdlog::level::info, std::nullopt};
}

std::string page_log_target(const std::optional<std::string>& target) {
  if (target) {
    const std::string_view trimmed = base::trim_unicode(*target);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return kDefaultPageLogTarget;
}

Status app_log(const std::string& level, const std::string& message, const std::optional<std::string>& target) {
  const std::string resolved = page_log_target(target);
  // Passed as the text itself, never as a format string.
  logger(resolved)->log(page_log_level(level).level, spdlog::string_view_t(message));
  const auto reporter = active_crash_reporter();
  capture_frontend_log(level, message, resolved, reporter.get());
  return {};
}

void capture_frontend_log(std::string_view level, const std::string& message, const std::string& target,
                          CrashReporter* reporter) {
  // The level is parsed again here because callers pass the page's raw text.
  const auto forwarded = page_log_level(level).forwarded;
  if (!forwarded || !reporter) return;
  reporter->capture_message(message, *forwarded, {{"log.target", target}});
}

}  // namespace mirevak::app

#pragma once
// Where the diagnostic files live and the program's loggers.
//
// Every logger is named after its log target ("mirevak_vorn_lib::config")
// and writes through one shared output: standard error until the setup step
// attaches the file logger, the day's log file afterwards. A record is one
// line: "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message", local time.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/common.h>
#include <spdlog/logger.h>

#include "base/error.h"
#include "base/time.h"

namespace mirevak::app {

inline constexpr const char* kAppLogTarget = "mirevak_vorn_lib";

// Records the configuration directory for the log and crash-log paths. Only
// the first call stores; answers whether this one did.
bool record_log_base_dir(const std::filesystem::path& config_dir);

// The recorded configuration directory, or null before one is recorded.
// Lock-free; the pointee never changes or goes away.
const std::filesystem::path* recorded_log_base_dir();
// The recorded configuration directory, else resolve_app_data_dir() afresh.
std::filesystem::path log_base_dir();
// log_base_dir() / "logs". Creates nothing.
std::filesystem::path log_dir();
// log_base_dir() / "crash.log": beside "logs", not inside it.
std::filesystem::path crash_log_path();

// Creates a log folder and its missing parents; fails with
// "创建日志目录失败: {error}".
Status create_log_dir(const std::filesystem::path& dir);

// The logger of a log target, created on first use (also found through
// spdlog::get). Level info. Loggers made elsewhere by cloning the default
// logger share the same output.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// Switches every logger's output to "<config_dir>/logs/<local date>.log"
// (the date taken now and kept for the life of the process), rotated at
// 104,857,600 bytes. The "logs" folder must exist. Standard error gets no
// records afterwards. A failure leaves the output as it was.
Status attach_file_logger(const std::filesystem::path& config_dir);

// One record line, ending in a line feed. Critical records read "ERROR".
// Line breaks and other control characters in the target or the message are
// written as escapes ("\n", "\r", "\x1b").
std::string format_log_line(base::TimePoint time, spdlog::level::level_enum level, std::string_view target,
                            std::string_view message);

}  // namespace mirevak::app

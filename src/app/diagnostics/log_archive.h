#pragma once
// The log archive: every log file of the log folder and the crash log packed
// into "logs/app-error-log-YYYYMMDD-HHMMSS.zip" (local time) for the user to
// send to support. The conversation issue report packs the same files.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "app/diagnostics/zip_writer.h"
#include "base/async/runtime.h"
#include "base/error.h"
#include "base/time.h"

namespace mirevak::app {

// Written when an archive would otherwise hold no diagnostic file.
inline constexpr std::string_view kNoLogFilesText = "No log files were found.\n";

// The regular files directly inside the folder (no sub-folders, no symbolic
// links), sorted by name. A folder that cannot be listed gives none.
std::vector<std::filesystem::path> list_log_files(const std::filesystem::path& folder);

// "<prefix>YYYYMMDD-HHMMSS.zip" in local time.
std::string archive_file_name(std::string_view prefix, base::TimePoint now);

// Adds one file under `entry`: false when the path is not a regular file.
// Fails with "<entry_error_prefix>: {error}" when the entry cannot be
// started, "读取日志文件失败: {path}: {error}" or "复制日志文件失败: {path}: {error}".
Result<bool> add_log_file_to_zip(ZipWriter& zip, const std::filesystem::path& path, std::string_view entry,
                                 std::string_view entry_error_prefix);

// Adds "logs/<name>" for each file of the log folder (leaving out `archive`
// itself and every "*.zip") and then "crash.log"; answers how many entries
// were written.
Result<int> add_diagnostic_files(ZipWriter& zip, const std::filesystem::path& log_dir,
                                 const std::filesystem::path& crash_log, const std::filesystem::path& archive,
                                 std::string_view entry_error_prefix);

// The blocking work of compress_error_logs; answers the archive's path.
Result<std::string> write_error_log_archive(const std::filesystem::path& log_dir,
                                            const std::filesystem::path& crash_log, base::TimePoint now);

// compress_error_logs: write_error_log_archive for the application's log
// folder and crash log, on the blocking pool.
asio::awaitable<Result<std::string>> compress_error_logs(base::Runtime& runtime);

}  // namespace mirevak::app

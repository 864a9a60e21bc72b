#include "app/diagnostics/log_archive.h"
#include "base/cause.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "app/app_refusals.h"
#include "app/diagnostics/logging.h"
#include "base/text.h"

namespace mirevak::app {

namespace fs = std::filesystem;

namespace {

// The entry name of a log file; a name that is not text gets a fixed one.
std::string log_entry_name(const fs::path& file) {
  const std::string name = file.filename().string();
  return base::is_valid_utf8(name) ? "logs/" + name : "logs/MirevakVorn.log";
}

Result<std::string> write_error_log_archive_now() {
  return write_error_log_archive(log_dir(), crash_log_path(), base::system_clock().now());
}

}  // namespace

std::vector<fs::path> list_log_files(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return files;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code status_ec;
    // Symbolic links are not followed: only the folder's own files are packed.
    if (it->symlink_status(status_ec).type() == fs::file_type::regular && !status_ec) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  return files;
}

std::string archive_file_name(std::string_view prefix, base::TimePoint now) {
  auto stamp = base::format_local(now, "%Y%m%d-%H%M%S");
  if (!stamp) stamp = fmt::format("{:%Y%m%d-%H%M%S}", fmt::gmtime(std::chrono::system_clock::to_time_t(now)));
  return std::string(prefix) + *stamp + ".zip";
}

Result<bool> add_log_file_to_zip(ZipWriter& zip, const fs::path& path, std::string_view entry,
                                 std::string_view entry_error_prefix) {
  return zip.add_file(entry, path, {kReadLogFileFailedText, kCopyLogFileFailedText, entry_error_prefix});
}

Result<int> add_diagnostic_files(ZipWriter& zip, const fs::path& log_dir, const fs::path& crash_log,
                                 const fs::path& archive, std::string_view entry_error_prefix) {
  int count = 0;
  for (const auto& file : list_log_files(log_dir)) {
    // Earlier archives (and this one) lie in the same folder.
    if (file == archive || file.extension() == ".zip") continue;
    auto added = MV_TRY(add_log_file_to_zip(zip, file, log_entry_name(file), entry_error_prefix));
    count += added ? 1 : 0;
  }
  auto added = MV_TRY(add_log_file_to_zip(zip, crash_log, "crash.log", entry_error_prefix));
  count += added ? 1 : 0;
  return count;
}

Result<std::string> write_error_log_archive(const fs::path& log_dir, const fs::path& crash_log, base::TimePoint now) {
  MV_TRY(create_log_dir(log_dir));

  const fs::path archive = log_dir / archive_file_name("app-error-log-", now);
  auto zip = ZipWriter::create(archive);
  if (!zip)
    return fail(AppError::message(
        fmt::format("{}: {}: {}", kCreateLogArchiveFailedText, archive.string(), zip.error().display())));

  auto count = MV_TRY(add_diagnostic_files(*zip, log_dir, crash_log, archive, kWriteLogArchiveFailedText));
  if (count == 0) {
    if (auto written = zip->add_bytes("README.txt", kNoLogFilesText); !written)
      return fail(AppError::message(base::with_cause(kWriteLogArchiveFailedText, written.error().display())));
  }
  if (auto finished = zip->finish(); !finished)
    return fail(AppError::message(base::with_cause(kFinishLogArchiveFailedText, finished.error().display())));
  return archive.string();
}

asio::awaitable<Result<std::string>> compress_error_logs(base::Runtime& runtime) {
  try {
    co_return co_await runtime.spawn_blocking(&write_error_log_archive_now);
  } catch (const std::exception& e) {
    co_return fail(AppError::message(base::with_cause(kLogArchiveTaskFailedText, e.what())));
  }
}

}  // namespace mirevak::app

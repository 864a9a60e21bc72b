#include "app/diagnostics/issue_report.h"
#include "base/cause.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app/app_refusals.h"
#include "app/configuration/config_dir.h"
#include "app/diagnostics/log_archive.h"
#include "app/diagnostics/logging.h"
#include "app/diagnostics/zip_writer.h"
#include "base/fs.h"
#include "base/http.h"
#include "base/text.h"
#include "member/auth_state.h"
#include "member/envelope.h"
#include "member/headers.h"
#include "member/http_clients.h"
#include "member/network_error.h"
#include "member/service_url.h"
#include "records/api_envelope.h"
#include "records/record.h"

namespace mirevak::app {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxIssueChars = 240;

// The member at a path of object keys, or null when a step is missing.
const Json* member_at(const Json& value, std::initializer_list<const char*> keys) {
  const Json* at = &value;
  for (const char* key : keys) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

std::string text_at(const Json& payload, std::initializer_list<const char*> keys, std::string_view fallback) {
  const Json* value = member_at(payload, keys);
  if (value && value->is_string()) return value->get<std::string>();
  return std::string(fallback);
}

std::size_t message_count(const Json& payload) {
  if (const Json* ids = member_at(payload, {"selection", "messageIds"}); ids && ids->is_array()) return ids->size();
  if (const Json* messages = member_at(payload, {"messages"}); messages && messages->is_array())
    return messages->size();
  return 0;
}

AppError report_write_error(const AppError& cause) {
  return AppError::message(base::with_cause(kWriteReportArchiveFailedText, cause.display()));
}

Result<ReportArchive> build_report_now(const Json& payload, bool include_logs) {
  return build_conversation_report_zip(payload, include_logs, log_dir(), crash_log_path(), base::system_clock().now());
}

// The archive stays in the log folder whatever the upload answers: a report
// that could not be sent (no login, no network) can still be handed over.
Result<Json> upload_report(const ReportArchive& archive, const std::string& summary) {
  return upload_error_log(archive, summary, resolve_app_data_dir());
}

// The archive on the blocking pool; a task that ends abnormally is reported.
asio::awaitable<Result<ReportArchive>> build_report_in_pool(base::Runtime& runtime, Json payload, bool include_logs) {
  try {
    co_return co_await runtime.spawn_blocking(&build_report_now, std::move(payload), include_logs);
  } catch (const std::exception& e) {
    co_return fail(AppError::message(base::with_cause(kReportTaskFailedText, e.what())));
  }
}

// The size of an open regular file, none when it is not one.
std::optional<std::uint64_t> regular_file_size(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

bool report_include_logs(const Json& payload) {
  const Json* value = member_at(payload, {"diagnostics", "includeLogs"});
  return value && value->is_boolean() && value->get<bool>();
}

std::string read_conversation_report_fields(const Json& payload) {
  const std::string description = text_at(payload, {"issue", "description"}, "");
  std::string issue(base::trim_unicode(description));
  if (base::char_count(issue) > kMaxIssueChars)
    issue = std::string(base::truncate_chars(issue, kMaxIssueChars)) + "...[TRUNCATED]";
  return fmt::format(
      "Conversation report | project={} | conversation={} | title={} | category={} | {} messages | issue={}",
      text_at(payload, {"project", "name"}, "unknown project"),
      text_at(payload, {"conversation", "id"}, "unknown conversation"),
      text_at(payload, {"conversation", "title"}, "Untitled conversation"),
      text_at(payload, {"issue", "category"}, "other"), message_count(payload), issue);
}

namespace {

AppError create_failed(const fs::path& archive, const std::string& cause) {
  return AppError::message(fmt::format("{}: {}: {}", kCreateReportArchiveFailedText, archive.string(), cause));
}

// A new file of its own beside the archive: a hidden name ending in ".zip",
// so that no report or log archive built meanwhile packs it as a log file.
Result<std::pair<fs::path, base::UniqueFd>> create_building_file(const fs::path& archive) {
  std::string name = (archive.parent_path() / ("." + archive.stem().string() + "-XXXXXX.zip")).string();
  base::UniqueFd file(::mkostemps(name.data(), 4, O_CLOEXEC));
  if (file.get() < 0) return fail(create_failed(archive, os_error_text(errno)));
  return std::pair{fs::path(name), std::move(file)};
}

// Writes the entries into the archive; the writer is closed on return, so
// what was written is all in the file whether or not it is complete.
Status write_conversation_report_zip(ZipWriter zip, const Json& payload, bool include_logs, const fs::path& log_dir,
                                     const fs::path& building, const fs::path& crash_log) {
  std::string report;
  try {
    report = json::dump_pretty(payload);
  } catch (const std::exception& e) {
    return fail(AppError::message(base::with_cause(kSerializeReportFailedText, e.what())));
  }
  if (auto written = zip.add_bytes("conversation-report.json", report); !written)
    return fail(report_write_error(written.error()));
  if (auto written = zip.add_bytes("README.txt", kReportReadmeText); !written)
    return fail(report_write_error(written.error()));

  if (include_logs) {
    auto count = MV_TRY(add_diagnostic_files(zip, log_dir, crash_log, building, kWriteReportArchiveFailedText));
    if (count == 0) {
      if (auto written = zip.add_bytes("logs/README.txt", kNoLogFilesText); !written)
        return fail(report_write_error(written.error()));
    }
  }
  if (auto finished = zip.finish(); !finished)
    return fail(AppError::message(base::with_cause(kFinishReportArchiveFailedText, finished.error().display())));
  return {};
}

// Writes through a second descriptor, so that `file` stays open on what
// was written for the upload to read.
Status write_report_into(const base::UniqueFd& file, const fs::path& archive, const Json& payload, bool include_logs,
                         const fs::path& building, const fs::path& crash_log) {
  base::UniqueFd for_writer(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
  if (for_writer.get() < 0) return fail(create_failed(archive, os_error_text(errno)));
  auto zip = ZipWriter::over(std::move(for_writer));
  if (!zip) return fail(create_failed(archive, zip.error().display()));
  return write_conversation_report_zip(std::move(*zip), payload, include_logs, archive.parent_path(), building,
                                       crash_log);
}

}  // namespace

Result<ReportArchive> build_conversation_report_zip(const Json& payload, bool include_logs, const fs::path& log_dir,
                                                    const fs::path& crash_log, base::TimePoint now) {
  MV_TRY(create_log_dir(log_dir));
  const fs::path archive = log_dir / archive_file_name("conversation-report-", now);
  auto [building, file] = MV_TRY(create_building_file(archive));
  const Status written = write_report_into(file, archive, payload, include_logs, building, crash_log);
  // What was written takes the archive's name even when the build failed
  // half-way: the user may still hand it to support.
  if (::rename(building.c_str(), archive.c_str()) != 0 && written)
    return fail(AppError::message(base::with_cause(kFinishReportArchiveFailedText, os_error_text(errno))));
  if (!written) return fail(written.error());
  return ReportArchive{archive, std::move(file)};
}

Result<Json> upload_error_log(const ReportArchive& archive, std::string_view summary, const fs::path& config_dir) {
  const std::string detail(base::trim_unicode(summary));
  if (detail.empty()) return fail(AppError::invalid_input(std::string(kIssueSummaryEmptyText)));
  const fs::path& path = archive.path;
  const int fd = archive.file.get();
  const auto size = regular_file_size(fd);
  if (!size) return fail(AppError::invalid_input(base::with_cause(kLogArchiveMissingText, path.string())));
  if (path.extension() != ".zip") return fail(AppError::invalid_input(std::string(kLogArchiveNotZipText)));
  const std::string file_name = path.filename().string();
  if (file_name.empty() || !base::is_valid_utf8(file_name))
    return fail(AppError::invalid_input(std::string(kLogArchiveNameEmptyText)));
  // The size is checked before reading too, so an oversized archive is never
  // held in memory.
  const AppError too_large = AppError::invalid_input(std::string(kLogArchiveTooLargeText));
  if (*size > kMaxErrorLogBytes) return fail(too_large);
  if (::lseek(fd, 0, SEEK_SET) < 0) return fail(io_error_at(path.string(), errno));
  auto bytes = MV_TRY(base::read_opened_state_file(fd, path, kMaxErrorLogBytes));

  auto token = MV_TRY(member::require_login(config_dir));

  base::http::Request request;
  request.method = "POST";
  request.url = member::api_base_url() + std::string(kErrorLogUploadPath);
  request.headers = member::report_upload_headers(token);
  request.form.push_back({"detail", detail, std::nullopt, {}});
  request.form.push_back({"file", std::move(bytes), file_name, "application/zip"});

  auto response = base::http::send(request, member::member_http_options());
  if (!response) {
    if (response.error().stage == base::http::ErrorStage::ReadingBody)
      return fail(AppError::message(base::with_cause(kReadUploadResponseFailedText, response.error().text)));
    return fail(member::network_error_message(response.error()));
  }
  const std::string body = base::lossy_utf8(response->body);
  if (response->status < 200 || response->status > 299)
    return fail(AppError::message(fmt::format("HTTP {}: {}", response->status, base::peer_excerpt(body))));

  auto envelope = records::from_text<records::ApiEnvelope>(body);
  if (!envelope)
    return fail(AppError::message(fmt::format("{}: {}; body={}", kParseUploadResponseFailedText,
                                              envelope.error().text(), base::peer_excerpt(body))));
  if (!member::is_success_code(envelope->code))
    return fail(AppError::message(envelope->msg.value_or(std::string(kUploadFailedText))));
  return Json{{"uploaded", true}};
}

asio::awaitable<Result<Json>> support_submit_conversation_report(base::Runtime& runtime, Json payload) {
  const bool include_logs = report_include_logs(payload);
  std::string summary = read_conversation_report_fields(payload);
  Result<ReportArchive> archive = co_await build_report_in_pool(runtime, std::move(payload), include_logs);
  if (!archive) co_return fail(std::move(archive.error()));
  co_return co_await runtime.spawn_network(&upload_report, std::move(*archive), std::move(summary));
}

}  // namespace mirevak::app

/*
 * Keeps one JSON record per supplement task inside the project and builds its answers from those
 * files, so no task state is held in memory here. Single reads and writes first turn the job id
 * into a relative path, which also validates it, and then go through helpers that stay within the
 * project root. Listing opens the folder once and reads the entries relative to that descriptor.
 * Recovery is a listing that also rewrites stale records, so its caller must first gather the live
 * job ids. Dismissal only stamps a finished record: the file stays, and listing and recovery
 * filter it out.
 */
#include "workflows/supplement_tasks.h"
#include "base/cause.h"

#include <fcntl.h>
#include <spdlog/logger.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/checked_join.h"
#include "base/files_within.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/text.h"
#include "projects/project_paths.h"
#include "workflows/workflow_refusals.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;
using records::SupplementTaskRecord;

namespace {

constexpr std::string_view kStateFolder = ".mirevak/runs/supplement_tasks";
constexpr std::string_view kInterrupted =
    "Supplement submission was interrupted before taskNo was recorded. The task was not resubmitted automatically.";

// Newest first. Stamps are compared as instants, since they carry
// different offsets (local for registration and dismissal, UTC for
// recovery); a text that does not read as a time falls back to the text.
void sort_newest_first(std::vector<SupplementTaskRecord>& records) {
  // The sort is stable, so equal stamps keep the folder's listing order. For example 10:00+08:00
  // is 02:00 UTC and comes after 03:00Z in the list, although its text is the greater one.
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    auto x = base::parse_rfc3339(a.updatedAt);
    auto y = base::parse_rfc3339(b.updatedAt);
    if (x && y) return *x > *y;
    return a.updatedAt > b.updatedAt;
  });
}

void drop_dismissed(std::vector<SupplementTaskRecord>& records) {
  std::erase_if(records, [](const SupplementTaskRecord& r) { return !base::is_blank(r.dismissedAt); });
}

}  // namespace

// Errors without a source fall back to their full display text, so a message built around the
// answer still gives a reason.
std::string failure_reason(const AppError& error) { return error.source.empty() ? error.display() : error.source; }

Status validate_supplement_job_id(std::string_view job_id) {
  // The length counts bytes: 80 pass, 81 are refused. Neither a dot nor a slash passes, so an id
  // cannot name a parent folder or a file in another one.
  const bool ok = !job_id.empty() && job_id.size() <= 80 && std::all_of(job_id.begin(), job_id.end(), [](char c) {
    // isalnum is undefined for negative values, which a plain char may hold, hence the cast. The
    // test below 0x80 comes first so that the locale cannot let other letters in.
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x80 && (std::isalnum(u) || c == '-' || c == '_');
  });
  if (!ok) return fail(AppError::message(std::string(kJobIdInvalidText)));
  return {};
}

Result<std::string> supplement_state_file_text(std::string_view job_id) {
  MV_TRY(validate_supplement_job_id(job_id));
  return std::string(kStateFolder) + "/" + std::string(job_id) + ".json";
}

Result<fs::path> supplement_state_file_path(const fs::path& root, std::string_view job_id) {
  return base::checked_join_for_reading(root, MV_TRY(supplement_state_file_text(job_id)));
}

namespace {

// A place refused as outside the project (a folder or record linked out of
// it) is answered as the refusal itself.
bool is_refusal(const AppError& error) { return error.kind == AppError::Kind::InvalidInput; }

// Takes the read's result whole, failed or not, so that a failed read and a malformed record both
// end as messages with the page's texts.
Result<SupplementTaskRecord> record_from(const Result<std::string>& text) {
  if (!text) return fail(AppError::message(base::with_cause(kReadTaskFailedText, failure_reason(text.error()))));
  auto record = records::from_text<SupplementTaskRecord>(*text);
  if (!record) return fail(AppError::message(base::with_cause(kTaskJsonInvalidText, record.error().text())));
  return std::move(*record);
}

}  // namespace

Result<SupplementTaskRecord> read_supplement_task_record(const fs::path& root, std::string_view job_id) {
  const std::string relative = MV_TRY(supplement_state_file_text(job_id));
  // Two layers: the outer result says whether the read worked, the inner optional whether the file
  // exists.
  auto text = base::read_document_within(root, relative);
  // To the reader an absent document is no error, but a named job without a record is one here, so
  // it is turned into the system's "no such file" reason.
  if (text && !*text) return record_from(fail(io_error_at(projects::path_text(root / relative), ENOENT)));
  // Must come before the wrapping below, which would turn the refusal into a plain message and
  // lose its kind.
  if (!text && is_refusal(text.error())) return fail(std::move(text.error()));
  if (!text) return record_from(fail(std::move(text.error())));
  return record_from(std::move(**text));
}

Status write_supplement_task_record(const fs::path& root, std::string_view job_id, const SupplementTaskRecord& record) {
  const std::string relative = MV_TRY(supplement_state_file_text(job_id));
  auto written = base::write_file_within(root, relative, records::to_pretty(record), 0644);
  if (!written)
    return fail(AppError::message(base::with_cause(kWriteTaskStateFailedText, failure_reason(written.error()))));
  return {};
}

Result<std::vector<SupplementTaskRecord>> read_supplement_task_records(const fs::path& root) {
  std::vector<SupplementTaskRecord> records;
  auto folder = base::open_folder_within(root, kStateFolder);
  if (!folder) {
    // No project folder or no record yet: no tasks.
    if (folder.error().kind == AppError::Kind::Io && folder.error().source == os_error_text(ENOENT)) return records;
    if (is_refusal(folder.error())) return fail(std::move(folder.error()));
    return fail(AppError::message(base::with_cause(kReadTaskFolderFailedText, failure_reason(folder.error()))));
  }
  auto names = base::folder_entry_names(folder->fd.get(), folder->path);
  if (!names)
    return fail(AppError::message(base::with_cause(kReadTaskFolderFailedText, failure_reason(names.error()))));
  auto log = base::named_logger("mirevak_vorn_lib::commands::project");
  for (const std::string& name : *names) {
    // Only the records themselves, read in the folder that was listed: a
    // link there could lead out of the project, and is never followed.
    if (!name.ends_with(".json")) continue;
    // With AT_SYMLINK_NOFOLLOW a link reports itself and fails the regular-file test. An entry
    // deleted since the listing fails the call and is passed over too.
    struct stat st {};
    if (::fstatat(folder->fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const fs::path shown = folder->path / name;
    auto record = record_from(base::read_file_at(folder->fd.get(), name, shown, base::kProjectDocumentLimit));
    if (!record) {
      log->warn("Failed to read supplement task {}: {}", projects::path_text(shown), record.error().display());
      continue;
    }
    records.push_back(std::move(*record));
  }
  sort_newest_first(records);
  return records;
}

Result<std::vector<SupplementTaskRecord>> list_supplement_tasks(const fs::path& root) {
  auto records = MV_TRY(read_supplement_task_records(root));
  drop_dismissed(records);
  return records;
}

Result<std::vector<SupplementTaskRecord>> recover_supplement_tasks(const fs::path& root,
                                                                   const std::vector<std::string>& live_job_ids,
                                                                   base::TimePoint now) {
  auto records = MV_TRY(read_supplement_task_records(root));
  // One text for the whole pass, so records failed together carry the same updatedAt and
  // completedAt.
  const std::string now_text = base::format_rfc3339_utc(now, base::kFewestDigits, base::UtcMark::NumericOffset);
  for (SupplementTaskRecord& record : records) {
    if (record.status != records::kSupplementStatusRunning && record.status != records::kSupplementStatusSubmitting)
      continue;
    // With a task number the service has taken the submission, so the task can still be followed
    // and is not failed here.
    if (!base::is_blank(record.taskNo)) continue;
    if (std::find(live_job_ids.begin(), live_job_ids.end(), record.jobId) != live_job_ids.end()) continue;
    // The first stamp that is not blank counts: the heartbeat, else the last update, else the
    // creation. A later updatedAt does not override a heartbeat.
    const std::string* last_sign = nullptr;
    for (const std::string* stamp : {&record.heartbeatAt, &record.updatedAt, &record.createdAt}) {
      if (!base::is_blank(*stamp)) {
        last_sign = stamp;
        break;
      }
    }
    // Without a readable time there is no proof of silence, so the record stays as it is.
    if (!last_sign) continue;
    auto seen = base::parse_rfc3339(*last_sign);
    if (!seen) continue;
    // The cast drops fractions: 59.9 seconds of silence count as 59 and leave the task alone, 60
    // fail it. A stamp in the future gives a negative count and is left alone as well.
    if (std::chrono::duration_cast<std::chrono::seconds>(now - *seen).count() < 60) continue;

    record.status = records::kSupplementStatusFailed;
    record.error = kInterrupted;
    record.failureCode = "submission_interrupted";
    record.updatedAt = now_text;
    record.completedAt = now_text;
    // A failed write ends the call. Records already written stay failed on disk, and the next pass
    // skips them by their status.
    MV_TRY(write_supplement_task_record(root, record.jobId, record));
  }
  drop_dismissed(records);
  // Needed again because the records just failed have a new updatedAt and move up.
  sort_newest_first(records);
  return records;
}

Result<SupplementTaskRecord> dismiss_supplement_task(const fs::path& root, std::string_view job_id,
                                                     base::TimePoint now) {
  SupplementTaskRecord record = MV_TRY(read_supplement_task_record(root, job_id));
  if (record.status != records::kSupplementStatusSuccess && record.status != records::kSupplementStatusFailed)
    return fail(AppError::message(std::string(kDismissUnfinishedText)));
  // Dismissing twice answers the stored record without a write, so the first dismissal time is
  // kept.
  if (!base::is_blank(record.dismissedAt)) return record;
  const std::string now_text = base::format_rfc3339_local(now);
  record.dismissedAt = now_text;
  record.updatedAt = now_text;
  MV_TRY(write_supplement_task_record(root, job_id, record));
  return record;
}

}  // namespace mirevak::workflows

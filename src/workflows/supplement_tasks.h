#pragma once
// Supplement-shot tasks as their state files record them
// (".mirevak/runs/supplement_tasks/<jobId>.json"): listing, dismissing a
// finished task, and marking submissions that were interrupted before the
// generation service took them. Failures are Messages with the page's texts.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "records/supplement_task.h"

namespace mirevak::workflows {

// The system's reason alone, as the page's texts carry it.
std::string failure_reason(const AppError& error);

// 1 to 80 ASCII letters, digits, "-" or "_": a job id becomes a file name.
Status validate_supplement_job_id(std::string_view job_id);

// ".mirevak/runs/supplement_tasks/<jobId>.json" for a valid job id.
Result<std::string> supplement_state_file_text(std::string_view job_id);
// The job's record file as a path, for the wrapper script that keeps it
// (the program itself reaches records only by descriptors, below).
Result<std::filesystem::path> supplement_state_file_path(const std::filesystem::path& root, std::string_view job_id);
// The job's record, read through base/files_within (a folder or record
// linked out of the project is refused; a regular file of bounded size).
Result<records::SupplementTaskRecord> read_supplement_task_record(const std::filesystem::path& root,
                                                                  std::string_view job_id);
// Replaces the job's record atomically, so a reader never meets half a
// record; through base/files_within like the read.
Status write_supplement_task_record(const std::filesystem::path& root, std::string_view job_id,
                                    const records::SupplementTaskRecord& record);

// Every readable record of the project, the most recently updated first;
// unreadable files are logged and passed over.
Result<std::vector<records::SupplementTaskRecord>> read_supplement_task_records(const std::filesystem::path& root);
// The same without dismissed tasks.
Result<std::vector<records::SupplementTaskRecord>> list_supplement_tasks(const std::filesystem::path& root);

// Marks "submitting"/"running" tasks without a task number, not run by this
// process (`live_job_ids`) and silent for a minute, as failed; answers the
// undismissed tasks.
Result<std::vector<records::SupplementTaskRecord>> recover_supplement_tasks(
    const std::filesystem::path& root, const std::vector<std::string>& live_job_ids, base::TimePoint now);

// Takes a finished or failed task out of the list for good.
Result<records::SupplementTaskRecord> dismiss_supplement_task(const std::filesystem::path& root,
                                                              std::string_view job_id, base::TimePoint now);

}  // namespace mirevak::workflows

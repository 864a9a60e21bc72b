/*
 * Forwards each scheduled-task command to a store operation and returns its result. Creating and
 * updating first pass the next run time through stored_next_run, so a time that cannot be read
 * ends the command before the store is touched.
 */
#include "schedule/schedule_commands.h"

#include "base/text.h"
#include "schedule/next_run.h"

namespace mirevak::schedule {

namespace {

// The page's next run time as stored: none when blank (a blank text would
// compare as due at once), else UTC with "+00:00".
Result<std::optional<std::string>> stored_next_run(const std::optional<std::string>& given) {
  if (!given || base::trim_unicode(*given).empty()) return std::optional<std::string>();
  return std::optional<std::string>(MV_TRY(normalize_next_run_at(*given)));
}

}  // namespace

Result<ScheduledTaskList> scheduled_task_list(const store::Database& database) {
  return ScheduledTaskList{MV_TRY(store::list_scheduled_tasks(database))};
}

Result<store::ScheduledTaskRecord> scheduled_task_create(const store::Database& database,
                                                         records::ScheduledTaskCreateInput input) {
  // The input is taken by value, so its time can be replaced without touching the caller's copy.
  // Without this step a time with an offset such as +08:00 would be ordered by its local digits
  // when due tasks are sought.
  input.nextRunAt = MV_TRY(stored_next_run(input.nextRunAt));
  return store::create_scheduled_task(database, input);
}

Result<store::ScheduledTaskRecord> scheduled_task_update(const store::Database& database,
                                                         records::ScheduledTaskUpdateInput input) {
  // An edited time needs the same form as a new one, since both are compared in the same way.
  input.nextRunAt = MV_TRY(stored_next_run(input.nextRunAt));
  return store::update_scheduled_task(database, input);
}

Result<bool> scheduled_task_delete(const store::Database& database, const std::string& task_id) {
  return store::delete_scheduled_task(database, task_id);
}

Result<std::vector<store::ScheduledTaskRunRecord>> scheduled_task_list_runs(const store::Database& database,
                                                                            const std::string& task_id,
                                                                            std::optional<std::uint32_t> limit) {
  // A given limit is passed on as it is, 0 included; the default applies only when there is none.
  return store::list_scheduled_runs(database, task_id, limit.value_or(kDefaultRunListLimit));
}

Result<bool> scheduled_task_run_delete_conversation(const store::Database& database, const std::string& run_id) {
  return store::delete_scheduled_run_conversation(database, run_id);
}

Result<bool> scheduled_task_run_delete_queued(const store::Database& database, const std::string& run_id) {
  return store::delete_queued_run(database, run_id);
}

}  // namespace mirevak::schedule

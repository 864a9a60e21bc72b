#pragma once
// The bodies of the scheduled-task commands that only touch the store. Each
// runs one store operation on the blocking pool; the page's next run time is
// brought into the stored UTC form first, so that the scheduler's text
// comparison orders it correctly.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/record.h"
#include "records/scheduled_task_inputs.h"
#include "store/database.h"
#include "store/scheduled_runs.h"
#include "store/scheduled_tasks.h"

namespace mirevak::schedule {

struct ScheduledTaskList {
  std::vector<store::ScheduledTaskRecord> tasks;
};

inline constexpr std::uint32_t kDefaultRunListLimit = 100;

Result<ScheduledTaskList> scheduled_task_list(const store::Database& database);
// A blank next run time counts as none; an unreadable one is refused.
Result<store::ScheduledTaskRecord> scheduled_task_create(const store::Database& database,
                                                         records::ScheduledTaskCreateInput input);
Result<store::ScheduledTaskRecord> scheduled_task_update(const store::Database& database,
                                                         records::ScheduledTaskUpdateInput input);
Result<bool> scheduled_task_delete(const store::Database& database, const std::string& task_id);
Result<std::vector<store::ScheduledTaskRunRecord>> scheduled_task_list_runs(const store::Database& database,
                                                                            const std::string& task_id,
                                                                            std::optional<std::uint32_t> limit);
Result<bool> scheduled_task_run_delete_conversation(const store::Database& database, const std::string& run_id);
Result<bool> scheduled_task_run_delete_queued(const store::Database& database, const std::string& run_id);

}  // namespace mirevak::schedule

namespace mirevak::records {

template <>
struct RecordInfo<schedule::ScheduledTaskList> {
  using T = schedule::ScheduledTaskList;
  static constexpr std::string_view name = "ScheduledTaskList";
  static constexpr auto fields = std::tuple{required("tasks", &T::tasks)};
};

}  // namespace mirevak::records

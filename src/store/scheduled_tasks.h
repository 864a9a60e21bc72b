#pragma once
// The user's scheduled tasks (table scheduled_tasks), each read joined with
// its project. The next-run time is stored exactly as the caller gives it;
// nothing here computes one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/record.h"
#include "records/scheduled_task_inputs.h"
#include "store/connection.h"
#include "store/database.h"

namespace mirevak::store {

struct ScheduledTaskRecord {
  std::string id;
  std::string projectId;
  std::string projectName;
  std::string projectPath;
  std::string name;
  std::string prompt;
  std::string scheduleKind;
  std::string scheduleJson;  // the stored document text, not re-encoded
  std::string permissionMode;
  std::optional<std::string> modelId;
  std::optional<std::string> workflowSkillPath;
  bool enabled = true;
  std::optional<std::string> nextRunAt;
  std::optional<std::string> lastRunAt;
  std::string createdAt;
  std::string updatedAt;

  bool operator==(const ScheduledTaskRecord&) const = default;
};

// The columns every task query selects (s = the task, p = its project, inner
// join), in the order map_scheduled_task_row reads.
inline constexpr std::string_view kScheduledTaskSelect =
    "SELECT s.id, s.project_id, p.name, p.path, s.name, s.prompt, s.schedule_kind, s.schedule_json,"
    " s.permission_mode, s.model_id, s.workflow_skill_path, s.enabled, s.next_run_at, s.last_run_at,"
    " s.created_at, s.updated_at FROM scheduled_tasks AS s JOIN projects AS p ON p.id = s.project_id";

ScheduledTaskRecord map_scheduled_task_row(Row& row);

// Checks the input, then stores a new enabled task of an existing project.
Result<ScheduledTaskRecord> create_scheduled_task(const Database& database,
                                                  const records::ScheduledTaskCreateInput& input);

// Changes the given fields (absent or blank ones keep the stored values; the
// model and the next run cannot be cleared) and answers the task afterwards.
// A change of kind alone re-checks the stored document against the new kind.
Result<ScheduledTaskRecord> update_scheduled_task(const Database& database,
                                                  const records::ScheduledTaskUpdateInput& input);

// True when a task was deleted; its runs go with it. The id is used as given.
Result<bool> delete_scheduled_task(const Database& database, std::string_view task_id);

// Enabled tasks first; among them those without a next run, then by next
// run; newest created first after that.
Result<std::vector<ScheduledTaskRecord>> list_scheduled_tasks(const Database& database);

Result<std::optional<ScheduledTaskRecord>> get_scheduled_task(const Database& database, std::string_view task_id);
Result<std::optional<ScheduledTaskRecord>> fetch_scheduled_task(Connection& connection, std::string_view task_id);

}  // namespace mirevak::store

namespace mirevak::records {

template <>
struct RecordInfo<store::ScheduledTaskRecord> {
  using T = store::ScheduledTaskRecord;
  static constexpr std::string_view name = "ScheduledTaskRecord";
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("projectId", &T::projectId),
      required("projectName", &T::projectName),
      required("projectPath", &T::projectPath),
      required("name", &T::name),
      required("prompt", &T::prompt),
      required("scheduleKind", &T::scheduleKind),
      required("scheduleJson", &T::scheduleJson),
      required("permissionMode", &T::permissionMode),
      optional("modelId", &T::modelId),
      optional("workflowSkillPath", &T::workflowSkillPath),
      required("enabled", &T::enabled),
      optional("nextRunAt", &T::nextRunAt),
      optional("lastRunAt", &T::lastRunAt),
      required("createdAt", &T::createdAt),
      required("updatedAt", &T::updatedAt),
  };
};

}  // namespace mirevak::records

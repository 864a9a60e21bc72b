/*
 * Checks and stores scheduled tasks, and answers writes with the row read back from the database
 * instead of echoing the input. Task reads share one joined select and one row mapper, so they
 * give the same shape everywhere. Creation tests the project, inserts and reads back in one
 * transaction; an update reads, checks, writes and reads again as separate steps, and a deletion
 * is a single statement. The next-run text comes from the caller here and is later moved on by
 * claim_due_scheduled_tasks.
 */
#include "store/scheduled_tasks.h"

#include <fmt/format.h>

#include "store/operation_checks.h"
#include "store/record_id.h"
#include "store/schedule_validation.h"
#include "store/store_refusals.h"
#include "store/text_fields.h"
#include "store/timestamp.h"
#include "store/transaction.h"

namespace mirevak::store {

namespace {

// The create input with its texts trimmed, once checked.
struct CheckedCreate {
  // check_create fills these by position. All are strings, so a changed order would still compile
  // and put texts in the wrong columns.
  std::string project_id, name, prompt, kind, permission_mode, model_id;
};

// The first failed check decides the message: missing fields, then the model, the kind, the
// permission mode and last the schedule, which needs a valid kind. The workflow path and the next
// run are not checked.
Result<CheckedCreate> check_create(const records::ScheduledTaskCreateInput& input) {
  CheckedCreate out{
      non_blank_text(input.projectId).value_or(""),      non_blank_text(input.name).value_or(""),
      non_blank_text(input.prompt).value_or(""),         non_blank_text(input.scheduleKind).value_or(""),
      non_blank_text(input.permissionMode).value_or(""), non_blank_text(input.modelId).value_or(""),
  };
  if (out.project_id.empty() || out.name.empty() || out.prompt.empty() || out.kind.empty())
    return fail(AppError::invalid_input(std::string(kScheduledTaskFieldsText)));
  if (out.model_id.empty()) return fail(AppError::invalid_input(std::string(kScheduledTaskModelText)));
  MV_TRY(validate_schedule_kind(out.kind));
  MV_TRY(validate_permission_mode(out.permission_mode));
  // The document is checked and later stored exactly as given, without trimming.
  MV_TRY(validate_schedule(out.kind, input.scheduleJson));
  return out;
}

// Lets the caller refuse an unknown project with its own message before the insert is tried.
Result<bool> project_exists(Connection& connection, const std::string& project_id) {
  auto found = MV_TRY(connection.query_one(
      "SELECT 1 FROM projects WHERE id = ?1", [](Row&) { return true; }, project_id));
  return found.has_value();
}

// Only the fields given are checked; a stored permission mode is not.
Status check_update(const records::ScheduledTaskUpdateInput& input, const ScheduledTaskRecord& stored) {
  // Kind and document are checked as the pair the row would hold afterwards, each from the input
  // if given and otherwise from the stored task. Sending only a new document tests it against the
  // stored kind.
  std::string kind = non_blank_text(input.scheduleKind.value_or(stored.scheduleKind)).value_or("");
  // A reference, not a copy: both possible sources outlive this call.
  const std::string& document = input.scheduleJson ? *input.scheduleJson : stored.scheduleJson;
  MV_TRY(validate_schedule_kind(kind));
  MV_TRY(validate_schedule(kind, document));
  if (input.permissionMode) {
    if (auto valid = validate_permission_mode(non_blank_text(*input.permissionMode).value_or("")); !valid) return valid;
  }
  return {};
}

}  // namespace

// Positions 0 to 15 follow kScheduledTaskSelect, and both must change together. Positions 2 and 3
// come from the joined project, the rest from the task.
ScheduledTaskRecord map_scheduled_task_row(Row& row) {
  return ScheduledTaskRecord{
      .id = row.text(0),
      .projectId = row.text(1),
      .projectName = row.text(2),
      .projectPath = row.text(3),
      .name = row.text(4),
      .prompt = row.text(5),
      .scheduleKind = row.text(6),
      .scheduleJson = row.text(7),
      .permissionMode = row.text(8),
      .modelId = row.optional_text(9),
      .workflowSkillPath = row.optional_text(10),
      .enabled = row.flag(11),
      .nextRunAt = row.optional_text(12),
      .lastRunAt = row.optional_text(13),
      .createdAt = row.text(14),
      .updatedAt = row.text(15),
  };
}

// The select joins its project with an inner join, so a task whose project row is missing is not
// found either.
Result<std::optional<ScheduledTaskRecord>> fetch_scheduled_task(Connection& connection, std::string_view task_id) {
  static const std::string sql = fmt::format("{} WHERE s.id = ?1", kScheduledTaskSelect);
  return connection.query_one(sql, map_scheduled_task_row, task_id);
}

// The id is not trimmed here, unlike in get_scheduled_run; update_scheduled_task trims it before
// calling.
Result<std::optional<ScheduledTaskRecord>> get_scheduled_task(const Database& database, std::string_view task_id) {
  auto connection = MV_TRY(open_connection(database));
  return fetch_scheduled_task(connection, task_id);
}

Result<ScheduledTaskRecord> create_scheduled_task(const Database& database,
                                                  const records::ScheduledTaskCreateInput& input) {
  auto checked = MV_TRY(check_create(input));

  auto connection = MV_TRY(open_connection(database));
  // Begun before the project test, so the project cannot be deleted between that test and the
  // insert.
  auto tx = MV_TRY(Transaction::begin(connection));
  auto exists = MV_TRY(project_exists(connection, checked.project_id));
  if (!exists) return fail(AppError::invalid_input(std::string(kScheduledTaskProjectText)));

  // One timestamp serves created_at and updated_at, so both are equal on a new task.
  const std::string now = now_timestamp();
  const std::string id = new_record_id("schedule");
  // The next run is stored as given (not trimmed, not checked): it is the
  // scheduler's own text.
  MV_TRY(connection.execute(
      "INSERT INTO scheduled_tasks (id, project_id, name, prompt, schedule_kind, schedule_json, permission_mode,"
      " model_id, workflow_skill_path, enabled, next_run_at, last_run_at, created_at, updated_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1, ?10, NULL, ?11, ?11)",
      id, checked.project_id, checked.name, checked.prompt, checked.kind, input.scheduleJson, checked.permission_mode,
      checked.model_id, optional_text(input.workflowSkillPath), input.nextRunAt, now));

  // Read before the commit: if the row cannot be read back, the error returns and the task is not
  // kept.
  auto stored = MV_TRY(read_back(fetch_scheduled_task(connection, id), kScheduledTaskReadBackText));
  MV_TRY(tx.commit());
  return stored;
}

Result<ScheduledTaskRecord> update_scheduled_task(const Database& database,
                                                  const records::ScheduledTaskUpdateInput& input) {
  // The order matters: the stored task is needed to check a partial change, and nothing is written
  // until that check passes.
  auto task_id = MV_TRY(required_text(input.taskId, kScheduledTaskIdEmptyText));
  auto stored = MV_TRY(get_scheduled_task(database, task_id));
  if (!stored) return fail(AppError::invalid_input(std::string(kScheduledTaskMissingText)));
  MV_TRY(check_update(input, *stored));

  // The enabled flag given as false is a value, not NULL, so COALESCE takes it and the task is
  // switched off; only an absent flag keeps the stored one.
  auto connection = MV_TRY(open_connection(database));
  // NULL keeps the stored value, so a field given blank changes nothing.
  MV_TRY(
      connection.execute("UPDATE scheduled_tasks SET name = COALESCE(?2, name), prompt = COALESCE(?3, prompt),"
                         " schedule_kind = COALESCE(?4, schedule_kind), schedule_json = COALESCE(?5, schedule_json),"
                         " permission_mode = COALESCE(?6, permission_mode), model_id = COALESCE(?7, model_id),"
                         " next_run_at = COALESCE(?8, next_run_at), enabled = COALESCE(?9, enabled), updated_at = ?10"
                         " WHERE id = ?1",
                         task_id, optional_text(input.name), optional_text(input.prompt),
                         optional_text(input.scheduleKind), input.scheduleJson, optional_text(input.permissionMode),
                         optional_text(input.modelId), input.nextRunAt, input.enabled, now_timestamp()));

  // Reads the merged row, since the input alone does not tell what was kept. The task can have
  // been deleted since the first read, which gives the same refusal as an unknown id.
  auto updated = MV_TRY(get_scheduled_task(database, task_id));
  if (!updated) return fail(AppError::invalid_input(std::string(kScheduledTaskMissingText)));
  return std::move(*updated);
}

Result<bool> delete_scheduled_task(const Database& database, std::string_view task_id) {
  auto connection = MV_TRY(open_connection(database));
  auto deleted = MV_TRY(connection.execute("DELETE FROM scheduled_tasks WHERE id = ?1", task_id));
  // An id that matches nothing gives false, not an error.
  return deleted > 0;
}

Result<std::vector<ScheduledTaskRecord>> list_scheduled_tasks(const Database& database) {
  auto connection = MV_TRY(open_connection(database));
  // The flag is stored as 1 or 0, so descending order puts enabled tasks first. SQLite sorts NULL
  // below any text, which is why tasks without a next run lead their group.
  static const std::string sql =
      fmt::format("{} ORDER BY s.enabled DESC, s.next_run_at ASC, s.created_at DESC", kScheduledTaskSelect);
  return connection.query_all(sql, map_scheduled_task_row);
}

}  // namespace mirevak::store

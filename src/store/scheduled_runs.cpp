/*
 * Moves the runs of scheduled tasks through their stored states. A run enters as 'queued', either
 * in a batch made from the due tasks or by a direct insert; a claim turns a task's oldest queued
 * run into 'claimed', and later writes by run id set it running and then final. Functions that
 * take a Database open a connection of their own, while helpers that take a Connection work inside
 * the caller's transaction. Both claims commit as their last step, so an early return by MV_TRY
 * leaves before anything is committed.
 */
#include "store/scheduled_runs.h"

#include <algorithm>

#include <fmt/format.h>

#include "store/conversations.h"
#include "store/operation_checks.h"
#include "store/record_id.h"
#include "store/run_titles.h"
#include "store/scheduled_tasks.h"
#include "store/store_refusals.h"
#include "store/text_fields.h"
#include "store/timestamp.h"
#include "store/transaction.h"

namespace mirevak::store {

namespace {

constexpr std::uint32_t kMaxRunListLimit = 200;

// Puts the fixed column list in front, so the result matches the positions map_scheduled_run_row
// reads. The rest goes in as raw SQL: pass literals only and bind values as parameters.
std::string select_runs(std::string_view rest) {
  return fmt::format("SELECT {} FROM scheduled_task_runs {}", kScheduledRunColumns, rest);
}

// Both timestamps take the same ?4. The columns not named here stay NULL until a later step of the
// run fills them.
Status insert_run(Connection& connection, const std::string& id, std::string_view task_id,
                  std::string_view scheduled_for, const std::string& now) {
  MV_TRY(connection.execute(
      "INSERT INTO scheduled_task_runs (id, scheduled_task_id, scheduled_for, status, created_at, updated_at)"
      " VALUES (?1, ?2, ?3, 'queued', ?4, ?4)",
      id, task_id, scheduled_for, now));
  return {};
}

// Moves one due task on and queues its run; nothing when another claim moved
// the task first.
Result<std::optional<ScheduledTaskRunRecord>> claim_one_due_task(
    Connection& connection, const ScheduledTaskRecord& task, std::string_view now,
    const std::map<std::string, std::optional<std::string>>& next_runs) {
  const std::string run_id = new_record_id("schedule-run");
  // An empty value is bound as NULL, which keeps the task out of the due query until a next run is
  // set again.
  std::optional<std::string> next_run;
  if (auto it = next_runs.find(task.id); it != next_runs.end()) next_run = it->second;

  // ?4 is the next run as it was read with the task. If the row has since moved on or been
  // disabled, no row matches, the count is 0 and no run is queued.
  auto moved =
      MV_TRY(connection.execute("UPDATE scheduled_tasks SET last_run_at = ?2, next_run_at = ?3, updated_at = ?2"
                                " WHERE id = ?1 AND enabled = 1 AND next_run_at = ?4",
                                task.id, now, next_run, task.nextRunAt));
  if (moved == 0) return std::optional<ScheduledTaskRunRecord>();

  // The dereference holds because the due query takes only tasks with a next run. The run keeps
  // the planned time, not the claim time: a task due at 09:00 and claimed at 09:05 gets
  // scheduled_for 09:00 and last_run_at 09:05.
  MV_TRY(insert_run(connection, run_id, task.id, *task.nextRunAt, std::string(now)));
  auto run = MV_TRY(read_back(fetch_scheduled_run(connection, run_id), kRunClaimReadBackText));
  return std::optional<ScheduledTaskRunRecord>(std::move(run));
}

// The run by trimmed id, which must exist.
Result<ScheduledTaskRunRecord> existing_run(const Database& database, std::string_view run_id) {
  // The read uses a connection of its own, so the record is a snapshot; its status can change
  // before the caller's next statement.
  auto run = MV_TRY(get_scheduled_run(database, run_id));
  if (!run) return fail(AppError::invalid_input(std::string(kRunMissingText)));
  return std::move(*run);
}

// Text outside these four counts as not ended, and the conversation of such a run is refused for
// deletion. finish_scheduled_run stores whatever status it is given, so a new final status has to
// be added here too.
bool is_ended(std::string_view status) {
  return status == "succeeded" || status == "failed" || status == "cancelled" || status == "interrupted";
}

}  // namespace

// Reads by position, 0 to 10, in the order of kScheduledRunColumns; a column added or moved there
// must be changed here as well. The optional reads are the columns the table lets be NULL.
ScheduledTaskRunRecord map_scheduled_run_row(Row& row) {
  return ScheduledTaskRunRecord{
      .id = row.text(0),
      .scheduledTaskId = row.text(1),
      .conversationId = row.optional_text(2),
      .scheduledFor = row.text(3),
      .status = row.text(4),
      .codexTaskId = row.optional_text(5),
      .startedAt = row.optional_text(6),
      .finishedAt = row.optional_text(7),
      .errorMessage = row.optional_text(8),
      .createdAt = row.text(9),
      .updatedAt = row.text(10),
  };
}

Result<std::optional<ScheduledTaskRunRecord>> fetch_scheduled_run(Connection& connection, std::string_view run_id) {
  static const std::string sql = select_runs("WHERE id = ?1");
  return connection.query_one(sql, map_scheduled_run_row, run_id);
}

// A blank id is refused as an error before a connection is opened, while an id that matches no row
// gives an empty optional.
Result<std::optional<ScheduledTaskRunRecord>> get_scheduled_run(const Database& database, std::string_view run_id) {
  auto id = MV_TRY(required_text(run_id, kRunIdEmptyText));
  auto connection = MV_TRY(open_connection(database));
  return fetch_scheduled_run(connection, id);
}

Result<std::vector<ScheduledTaskRunRecord>> claim_due_scheduled_tasks(
    const Database& database, std::string_view now,
    const std::map<std::string, std::optional<std::string>>& next_runs) {
  auto connection = MV_TRY(open_connection(database));
  auto tx = MV_TRY(Transaction::begin(connection));

  // Text order equals time order only while both sides use one fixed-width format: as text, "9:05"
  // sorts after "10:00".
  static const std::string sql = fmt::format(
      "{} WHERE s.enabled = 1 AND s.next_run_at IS NOT NULL AND s.next_run_at <= ?1"
      " ORDER BY s.next_run_at ASC LIMIT {}",
      kScheduledTaskSelect, kDueClaimLimit);
  // The due rows are all read before the loop starts, since the loop updates the same next_run_at
  // this query filters and sorts on.
  auto due = MV_TRY(connection.query_all(sql, map_scheduled_task_row, now));

  std::vector<ScheduledTaskRunRecord> queued;
  for (const auto& task : due) {
    auto run = MV_TRY(claim_one_due_task(connection, task, now, next_runs));
    // A task that was not moved is skipped without an error, so the answer can be shorter than the
    // due list.
    if (run) queued.push_back(std::move(*run));
  }
  MV_TRY(tx.commit());
  return queued;
}

// Nothing here looks for an earlier run of the same occurrence, and a run already active does not
// stop the insert; the new run waits in the queue until claim_next_scheduled_run picks it.
Result<ScheduledTaskRunRecord> insert_queued_run(const Database& database, std::string_view task_id,
                                                 std::string_view scheduled_for) {
  auto task = non_blank_text(task_id);
  auto occurrence = non_blank_text(scheduled_for);
  if (!task || !occurrence) return fail(AppError::invalid_input(std::string(kRunFieldsText)));

  auto connection = MV_TRY(open_connection(database));
  const std::string id = new_record_id("schedule-run");
  MV_TRY(insert_run(connection, id, *task, *occurrence, now_timestamp()));
  return read_back(fetch_scheduled_run(connection, id), kRunReadBackText);
}

Result<std::optional<ScheduledTaskRunRecord>> claim_next_scheduled_run(const Database& database,
                                                                       std::string_view task_id) {
  using Claimed = std::optional<ScheduledTaskRunRecord>;
  auto task = MV_TRY(required_text(task_id, kScheduledTaskIdEmptyText));

  auto connection = MV_TRY(open_connection(database));
  // The check for an active run and the claim happen under one write lock,
  // so two claims for one task cannot both claim.
  auto tx = MV_TRY(Transaction::begin(connection));

  // Only the presence of a row matters; the mapper's true is a placeholder. A queued run does not
  // count as active, or nothing could ever be claimed.
  auto active = MV_TRY(connection.query_one(
      "SELECT 1 FROM scheduled_task_runs WHERE scheduled_task_id = ?1 AND status IN ('claimed', 'running') LIMIT 1",
      [](Row&) { return true; }, task));
  if (active) return Claimed();

  // The id breaks ties between runs created at the same timestamp, so the choice is the same on
  // each call.
  auto oldest = MV_TRY(connection.query_one(
      "SELECT id FROM scheduled_task_runs WHERE scheduled_task_id = ?1 AND status = 'queued'"
      " ORDER BY created_at ASC, id ASC LIMIT 1",
      [](Row& r) { return r.text(0); }, task));
  if (!oldest) return Claimed();

  // Only an error is tested, not the row count, because the row was picked under the same lock.
  if (auto claimed = connection.execute(
          "UPDATE scheduled_task_runs SET status = 'claimed', updated_at = ?2 WHERE id = ?1", *oldest, now_timestamp());
      !claimed)
    return fail(std::move(claimed.error()));
  // Read before the commit, so that a failed read does not leave a claimed run nobody was told
  // about.
  auto run = MV_TRY(read_back(fetch_scheduled_run(connection, *oldest), kRunTakenReadBackText));
  MV_TRY(tx.commit());
  return Claimed(std::move(run));
}

// A second call overwrites started_at and the task id. An id that matches no row changes nothing
// and still gives success.
Status mark_scheduled_run_running(const Database& database, std::string_view run_id, std::string_view codex_task_id) {
  auto connection = MV_TRY(open_connection(database));
  MV_TRY(connection.execute(
      "UPDATE scheduled_task_runs SET status = 'running', codex_task_id = ?2, started_at = ?3, updated_at = ?3"
      " WHERE id = ?1",
      run_id, codex_task_id, now_timestamp()));
  return {};
}

// The message is written each time, so a blank or absent one clears an earlier message to NULL.
Status finish_scheduled_run(const Database& database, std::string_view run_id, std::string_view status,
                            const std::optional<std::string>& error_message) {
  auto connection = MV_TRY(open_connection(database));
  MV_TRY(connection.execute(
      "UPDATE scheduled_task_runs SET status = ?2, finished_at = ?3, updated_at = ?3, error_message = ?4"
      " WHERE id = ?1",
      run_id, status, now_timestamp(), optional_text(error_message)));
  return {};
}

// These statuses and the four in is_ended exclude each other; a run leaves this list as soon as a
// final status is stored.
Result<std::vector<ScheduledTaskRunRecord>> list_active_scheduled_runs(const Database& database) {
  auto connection = MV_TRY(open_connection(database));
  static const std::string sql =
      select_runs("WHERE status IN ('claimed', 'queued', 'running') ORDER BY created_at ASC");
  return connection.query_all(sql, map_scheduled_run_row);
}

Result<std::vector<ScheduledTaskRunRecord>> list_scheduled_runs(const Database& database, std::string_view task_id,
                                                                std::uint32_t limit) {
  auto connection = MV_TRY(open_connection(database));
  static const std::string sql =
      select_runs("WHERE scheduled_task_id = ?1 ORDER BY scheduled_for DESC, created_at DESC LIMIT ?2");
  // A limit of 0 becomes 1 and 500 becomes 200.
  const auto effective = static_cast<std::int64_t>(std::clamp<std::uint32_t>(limit, 1, kMaxRunListLimit));
  return connection.query_all(sql, map_scheduled_run_row, task_id, effective);
}

Result<bool> delete_queued_run(const Database& database, std::string_view run_id) {
  auto id = MV_TRY(required_text(run_id, kRunIdEmptyText));
  auto run = MV_TRY(existing_run(database, id));
  if (run.status != "queued") return fail(AppError::invalid_input(std::string(kRunNotQueuedText)));

  auto connection = MV_TRY(open_connection(database));
  // The status is checked again in the delete: a claim may have come between.
  auto deleted = MV_TRY(connection.execute("DELETE FROM scheduled_task_runs WHERE id = ?1 AND status = 'queued'", id));
  // Also reached when the run was deleted, not claimed, between the read and this delete.
  if (deleted == 0) return fail(AppError::invalid_input(std::string(kRunStartedText)));
  return true;
}

Result<ConversationRecord> attach_scheduled_run_conversation(const Database& database, std::string_view run_id,
                                                             std::string_view project_id, std::string_view task_name) {
  auto run = non_blank_text(run_id);
  auto project = non_blank_text(project_id);
  if (!run || !project) return fail(AppError::invalid_input(std::string(kRunNoProjectText)));

  // A blank task name leaves the prefix alone as the title.
  std::string title = std::string(kScheduledRunTitlePrefix) + non_blank_text(task_name).value_or("");
  auto conversation = MV_TRY(create_conversation(database, *project, title, std::nullopt));

  auto connection = MV_TRY(open_connection(database));
  // The IS NULL test makes the first link win when two calls overlap. Once the conversation is
  // deleted and the column cleared, the run can be linked again.
  auto linked = MV_TRY(connection.execute(
      "UPDATE scheduled_task_runs SET conversation_id = ?2, updated_at = ?3 WHERE id = ?1 AND conversation_id IS NULL",
      *run, conversation.id, now_timestamp()));
  if (linked == 0) return fail(AppError::invalid_input(std::string(kRunLinkedText)));
  return conversation;
}

Result<bool> delete_scheduled_run_conversation(const Database& database, std::string_view run_id) {
  auto id = MV_TRY(required_text(run_id, kRunIdEmptyText));
  auto run = MV_TRY(existing_run(database, id));
  // A queued, claimed or running run is refused, so its conversation is not removed while the run
  // may still need it.
  if (!is_ended(run.status)) return fail(AppError::invalid_input(std::string(kRunNotEndedText)));
  if (!run.conversationId) return fail(AppError::invalid_input(std::string(kRunConversationGoneText)));
  // The run keeps its row; the foreign key clears its conversation_id.
  return delete_conversation(database, *run.conversationId);
}

}  // namespace mirevak::store

/*
 * Takes a database file from whatever state it is in to the current tables, columns and indexes.
 * migrate_database refuses a file newer than the code, creates what is missing, then adds columns,
 * renames old skill paths, rebuilds old scheduled-task tables and sets up the message counts. The
 * order matters, because later steps read columns that earlier ones add. Each table rebuild runs
 * as one script in one transaction, with foreign keys off around it. The version number is written
 * last, once the other steps have succeeded.
 */
#include "store/migration.h"

#include <fmt/format.h>

#include "store/attachment_manifest.h"
#include "store/log.h"
#include "store/schema.h"
#include "store/store_refusals.h"
#include "store/transaction.h"

namespace mirevak::store {

namespace {

// Used on both sides of INSERT ... SELECT, so values are paired by name whatever the column order
// of the old table. The old table must have all of these columns, and a column added to the runs
// table must be added here too, or both rebuilds lose its values.
constexpr std::string_view kRunColumns =
    "id, scheduled_task_id, conversation_id, scheduled_for, status, codex_task_id, "
    "started_at, finished_at, error_message, created_at, updated_at";

bool is_identifier(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Drops the count of changed rows that execute returns. Where the count matters, as in
// release_duplicate_thread_ids, call execute directly.
Status run(Connection& connection, std::string_view sql) {
  MV_TRY(connection.execute(sql));
  return {};
}

template <class... Args>
Status run(Connection& connection, std::string_view sql, const Args&... args) {
  MV_TRY(connection.execute(sql, args...));
  return {};
}

// Runs a table rebuild with foreign keys off, as SQLite requires for
// renaming and recreating tables that others reference. The switch only
// works outside a transaction, so it wraps the immediate transaction.
Status rebuild_with_foreign_keys_off(Connection& connection, const std::string& script) {
  MV_TRY(connection.execute_batch("PRAGMA foreign_keys = OFF;"));
  Status outcome = [&]() -> Status {
    auto tx = MV_TRY(Transaction::begin(connection));
    MV_TRY(connection.execute_batch(script));
    return tx.commit();
  }();
  auto on = connection.execute_batch("PRAGMA foreign_keys = ON;");
  // A failure to switch the keys back on is reported ahead of the script's own result, so this
  // error can come back even when the rebuild was committed.
  if (!on) return on;
  return outcome;
}

Result<std::int64_t> read_version(Connection& connection) {
  auto version = MV_TRY(connection.query_one("PRAGMA user_version", [](Row& r) { return r.int64(0); }));
  // SQLite reports 0 for a file whose version was never set, so a new file counts as older than
  // version 12.
  return version.value_or(0);
}

Result<bool> index_exists(Connection& connection, std::string_view name) {
  auto found = MV_TRY(connection.query_one(
      "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1", [](Row& r) { return r.int64(0); }, name));
  return found.has_value();
}

// Creates the message counts when the table or one of its triggers is
// missing; in one transaction, so that no message is written between the
// filling and the triggers.
Status ensure_message_counts(Connection& connection) {
  auto tx = MV_TRY(Transaction::begin(connection));
  auto present = MV_TRY(connection.query_one(
      "SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = ?1)"
      " OR (type = 'trigger' AND tbl_name = 'messages' AND name IN (?2, ?3, ?4))",
      [](Row& r) { return r.int64(0); }, schema::kMessageCountsTable, schema::kMessageCountTriggers[0],
      schema::kMessageCountTriggers[1], schema::kMessageCountTriggers[2]));
  // The table and the three named triggers together give 4. Nothing has been written at this
  // point, so leaving without a commit loses nothing.
  if (present.value_or(0) == 1 + std::ssize(schema::kMessageCountTriggers)) return {};

  std::string script;
  // A partial set is not completed but built anew, since counts kept while a trigger was absent
  // may have missed changes. The triggers sit on messages, so dropping the counts table alone
  // would leave them behind.
  for (auto trigger : schema::kMessageCountTriggers) script += fmt::format("DROP TRIGGER IF EXISTS {};\n", trigger);
  script += fmt::format("DROP TABLE IF EXISTS {};\n", schema::kMessageCountsTable);
  script += schema::create_message_counts();
  MV_TRY(connection.execute_batch(script));
  return tx.commit();
}

}  // namespace

Result<bool> column_exists(Connection& connection, std::string_view table, std::string_view column) {
  if (!is_identifier(table)) return fail(AppError::sqlite(fmt::format("invalid table name \"{}\"", table)));
  auto names =
      MV_TRY(connection.query_all(fmt::format("PRAGMA table_info({})", table), [](Row& r) { return r.text(1); }));
  for (const auto& name : names) {
    // This comparison is case-sensitive while SQLite's column names are not. Pass the name as the
    // schema spells it, or ensure_column will try to add a column that exists.
    if (name == column) return true;
  }
  return false;
}

Status ensure_column(Connection& connection, std::string_view table, std::string_view column,
                     std::string_view definition) {
  if (!is_identifier(column)) return fail(AppError::sqlite(fmt::format("invalid column name \"{}\"", column)));
  // This call also checks the table name before it goes into the ALTER TABLE text. The definition
  // is inserted as SQL without a check, so it has to be constant text.
  auto exists = MV_TRY(column_exists(connection, table, column));
  if (exists) return {};
  return run(connection, fmt::format("ALTER TABLE {} ADD COLUMN {} {};", table, column, definition));
}

Status rename_legacy_skill_paths(Connection& connection) {
  constexpr std::string_view kCurrent = "drama-gen/SKILL.md";
  // Matching ignores case and outer spaces. The current path is not among the old ones, so a
  // second run finds nothing to change.
  if (auto done = run(connection,
                      "UPDATE conversations SET workflow_skill_path = ?1 "
                      "WHERE LOWER(TRIM(workflow_skill_path)) IN (LOWER(?2), LOWER(?3))",
                      kCurrent, "workflow-skills/drama-gen/SKILL.md", "drama-gen/workflow-skills/drama-gen/SKILL.md");
      !done)
    return done;
  // The title is replaced only where it is still the old skill name; a title that someone has
  // changed stays as it is.
  return run(connection,
             "UPDATE conversations SET workflow_skill_path = ?1, "
             "title = CASE WHEN TRIM(title) = ?3 THEN ?4 ELSE title END "
             "WHERE LOWER(TRIM(workflow_skill_path)) = LOWER(?2)",
             kCurrent, "workflow-skills/short-drama-gen/SKILL.md", "short-drama-gen", "voz");
}

Status release_duplicate_thread_ids(Connection& connection) {
  // A row is released when another with the same thread has a later updated_at, or an equal one
  // and a greater id. With a at 10:00 and b and c both at 10:05, a and b are released and c keeps
  // the thread. The winner is never cleared, so the result does not depend on the order in which
  // rows are updated.
  auto released = MV_TRY(connection.execute(
      "UPDATE conversations SET codex_thread_id = NULL, codex_status = 'unbound' "
      "WHERE codex_thread_id IS NOT NULL AND EXISTS ("
      "  SELECT 1 FROM conversations AS other"
      "  WHERE other.codex_thread_id = conversations.codex_thread_id"
      "    AND (other.updated_at > conversations.updated_at"
      "         OR (other.updated_at = conversations.updated_at AND other.id > conversations.id)))"));
  if (released > 0)
    database_log()->warn("Unbound {} conversations that shared an agent thread with a newer conversation", released);
  return {};
}

Status rebuild_legacy_scheduled_tasks(Connection& connection) {
  MV_TRY(ensure_column(connection, "scheduled_task_runs", "conversation_id", "TEXT"));
  // Runs take over the conversation of their task now, because the new tasks table no longer
  // records it. Only empty values are filled, so repeating this after a failed rebuild does no
  // harm.
  if (auto filled = run(connection,
                        "UPDATE scheduled_task_runs SET conversation_id = ("
                        "  SELECT scheduled_tasks.conversation_id FROM scheduled_tasks"
                        "  WHERE scheduled_tasks.id = scheduled_task_runs.scheduled_task_id) "
                        "WHERE conversation_id IS NULL");
      !filled)
    return filled;

  std::string script;
  // The rename frees the name for the new table and keeps the old rows readable for the copy.
  // SQLite can make the runs' foreign key follow the rename, so the runs table is rebuilt in the
  // same script.
  script += "ALTER TABLE scheduled_tasks RENAME TO scheduled_tasks_legacy;\n";
  script += schema::create_scheduled_tasks("scheduled_tasks");
  // Tasks whose conversation no longer exists are not carried over.
  script +=
      "INSERT INTO scheduled_tasks (id, project_id, name, prompt, schedule_kind, schedule_json, permission_mode, "
      "model_id, workflow_skill_path, enabled, next_run_at, last_run_at, created_at, updated_at) "
      "SELECT t.id, c.project_id, t.name, t.prompt, t.schedule_kind, t.schedule_json, t.permission_mode, "
      "t.model_id, c.workflow_skill_path, t.enabled, t.next_run_at, t.last_run_at, t.created_at, t.updated_at "
      "FROM scheduled_tasks_legacy AS t INNER JOIN conversations AS c ON c.id = t.conversation_id;\n";
  script += "ALTER TABLE scheduled_task_runs RENAME TO scheduled_task_runs_legacy;\n";
  script += schema::create_scheduled_task_runs("scheduled_task_runs");
  script +=
      fmt::format("INSERT INTO scheduled_task_runs ({0}) SELECT {0} FROM scheduled_task_runs_legacy;\n", kRunColumns);
  // The old tasks table is the only record of which conversations belonged to scheduled tasks, so
  // they are archived before it is dropped.
  script +=
      "UPDATE conversations SET archived = 1 "
      "WHERE id IN (SELECT conversation_id FROM scheduled_tasks_legacy);\n";
  script += "DROP TABLE scheduled_task_runs_legacy;\nDROP TABLE scheduled_tasks_legacy;\n";
  // An index follows its table through a rename and disappears with it. Creating the indexes after
  // the drops keeps their names from clashing with those of the old tables.
  script += fmt::format("{};\n{};\n{};\n", schema::kScheduledTasksDueIndex, schema::kScheduledRunsTaskIndex,
                        schema::kScheduledRunsStatusIndex);
  return rebuild_with_foreign_keys_off(connection, script);
}

Result<bool> scheduled_runs_reference_legacy(Connection& connection) {
  // Column 2 of foreign_key_list is the referenced table.
  auto tables =
      MV_TRY(connection.query_all("PRAGMA foreign_key_list(scheduled_task_runs)", [](Row& r) { return r.text(2); }));
  for (const auto& table : tables) {
    if (table == "scheduled_tasks_legacy") return true;
  }
  return false;
}

Status repair_scheduled_run_foreign_key(Connection& connection) {
  // The replacement is built under a temporary name and takes the real one only after the old
  // table is gone. The indexes went with the old table and are created again at the end.
  std::string script = schema::create_scheduled_task_runs("scheduled_task_runs_repaired");
  script +=
      fmt::format("INSERT INTO scheduled_task_runs_repaired ({0}) SELECT {0} FROM scheduled_task_runs;\n", kRunColumns);
  script += "DROP TABLE scheduled_task_runs;\n";
  script += "ALTER TABLE scheduled_task_runs_repaired RENAME TO scheduled_task_runs;\n";
  script += fmt::format("{};\n{};\n", schema::kScheduledRunsTaskIndex, schema::kScheduledRunsStatusIndex);
  return rebuild_with_foreign_keys_off(connection, script);
}

Status migrate_database(const Database& database) {
  auto opened = MV_TRY(open_connection(database));
  Connection& conn = opened;

  auto version = MV_TRY(read_version(conn));
  const std::int64_t v = version;
  // Checked before anything is written, so a file from a newer program is left untouched. A file
  // at exactly the current version still goes through the steps below.
  if (v > schema::kVersion) return fail(AppError::config(fmt::format(kDatabaseTooNewText, v, schema::kVersion)));

  if (v < 12) {
    MV_TRY(run(conn, "DROP INDEX IF EXISTS idx_messages_conversation_id"));
  }
  // Creates the tables first, because adding a column to a table that does not exist fails.
  MV_TRY(conn.execute_batch(schema::create_all()));

  struct Column {
    std::string_view table, column, definition;
  };
  auto ensure_all = [&](std::initializer_list<Column> columns) -> Status {
    for (const auto& c : columns) {
      MV_TRY(ensure_column(conn, c.table, c.column, c.definition));
    }
    return {};
  };

  // SQLite adds a NOT NULL column to an existing table only with a non-null default, so each NOT
  // NULL entry carries one. The steps below rely on several of these columns, such as
  // codex_thread_id and archived.
  if (auto done = ensure_all({
          {"projects", "last_opened_at", "TEXT"},
          {"projects", "managed", "INTEGER NOT NULL DEFAULT 0"},
          {"projects", "project_type", "TEXT"},
          {"projects", "workflow_skill_path", "TEXT"},
          {"conversations", "last_message_at", "TEXT"},
          {"conversations", "pinned", "INTEGER NOT NULL DEFAULT 0"},
          {"conversations", "archived", "INTEGER NOT NULL DEFAULT 0"},
          {"conversations", "workflow_skill_path", "TEXT"},
          {"conversations", "codex_thread_id", "TEXT"},
          {"conversations", "codex_status", "TEXT NOT NULL DEFAULT 'unbound'"},
          {"conversations", "codex_cwd", "TEXT"},
          {"conversations", "codex_model_json", "TEXT"},
          {"conversations", "codex_last_resume_at", "TEXT"},
          {"conversations", "codex_recovery_error", "TEXT"},
          {"conversations", "codex_queue_paused", "INTEGER NOT NULL DEFAULT 0"},
      });
      !done)
    return done;

  // Once the unique index exists no duplicates can arise, so the search for them is needed only
  // before it is created. Creating it over duplicates would fail.
  auto has_thread_index = MV_TRY(index_exists(conn, "idx_conversations_codex_thread_id"));
  if (!has_thread_index) {
    MV_TRY(release_duplicate_thread_ids(conn));
    MV_TRY(run(conn, schema::kThreadIndex));
  }

  // Must come before the scheduled tasks are rebuilt: the rebuild copies each conversation's
  // workflow_skill_path into its tasks, which would otherwise receive the old path.
  MV_TRY(rename_legacy_skill_paths(conn));

  if (auto done = ensure_all({
          {"messages", "metadata_json", "TEXT NOT NULL DEFAULT '{}'"},
          {"conversation_tasks", "thread_id", "TEXT"},
          {"conversation_tasks", "turn_id", "TEXT"},
          {"conversation_tasks", "parent_task_id", "TEXT"},
          {"conversation_pending_messages", "model", "TEXT"},
          {"conversation_pending_messages", "cwd", "TEXT"},
      });
      !done)
    return done;

  auto legacy_tasks = MV_TRY(column_exists(conn, "scheduled_tasks", "conversation_id"));
  if (legacy_tasks) {
    MV_TRY(rebuild_legacy_scheduled_tasks(conn));
  }

  // The repair below copies conversation_id from the runs table, so the column has to be there by
  // then.
  if (auto done = ensure_all({
          {"scheduled_tasks", "model_id", "TEXT"},
          {"scheduled_tasks", "workflow_skill_path", "TEXT"},
          {"scheduled_task_runs", "conversation_id", "TEXT"},
      });
      !done)
    return done;

  auto legacy_runs = MV_TRY(scheduled_runs_reference_legacy(conn));
  if (legacy_runs) {
    MV_TRY(repair_scheduled_run_foreign_key(conn));
  }

  // Uses the version read at the start. If this step fails on a file at version 11, the file stays
  // at 11 and the next call tries it again.
  if (v < 12) {
    MV_TRY(migrate_attachment_manifests(conn));
  }
  MV_TRY(run(conn, schema::create_messages_task_index()));
  MV_TRY(ensure_message_counts(conn));
  return run(conn, fmt::format("PRAGMA user_version = {}", schema::kVersion));
}

}  // namespace mirevak::store

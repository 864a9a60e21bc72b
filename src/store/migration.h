#pragma once
// Brings a database file to the current schema version. It runs every time
// a handle is obtained, so each step is safe to repeat: what a step does is
// decided by what the file holds (a missing column, a legacy column, a legacy
// foreign key); the stored version only selects the two steps for files
// below version 12. Steps are not wrapped in one transaction; a failure
// leaves the earlier steps applied and the version unchanged.

#include <string_view>

#include "base/error.h"
#include "store/connection.h"
#include "store/database.h"

namespace mirevak::store {

Status migrate_database(const Database& database);

// Table and column names here are the store's own constants; they go into
// the SQL text, so anything but [A-Za-z0-9_] is refused.
Result<bool> column_exists(Connection& connection, std::string_view table, std::string_view column);
Status ensure_column(Connection& connection, std::string_view table, std::string_view column,
                     std::string_view definition);

// Conversations that still name a workflow skill by an older path get the
// current one.
Status rename_legacy_skill_paths(Connection& connection);

// Older files may hold two conversations bound to the same agent thread,
// which the unique thread index forbids. The most recently updated one keeps
// the thread; the others are unbound.
Status release_duplicate_thread_ids(Connection& connection);

// Turns per-conversation scheduled tasks (a scheduled_tasks table with a
// conversation_id column) into per-project tasks.
Status rebuild_legacy_scheduled_tasks(Connection& connection);

// Whether the runs' foreign key still names the dropped scheduled_tasks_legacy.
Result<bool> scheduled_runs_reference_legacy(Connection& connection);
Status repair_scheduled_run_foreign_key(Connection& connection);

}  // namespace mirevak::store

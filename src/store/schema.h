#pragma once
// The database schema of the current version: nine tables and nine indexes.
// Every statement of the store names its columns, because files brought up
// from older versions hold their added columns at the end.

#include <cstdint>
#include <string>
#include <string_view>

namespace mirevak::store::schema {

inline constexpr std::int64_t kVersion = 15;

// The nine tables (IF NOT EXISTS) in dependency order, then every index
// except the unique thread index.
std::string create_all();

// Two conversations never share an agent thread; any number may have none.
inline constexpr std::string_view kThreadIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_conversations_codex_thread_id "
    "ON conversations(codex_thread_id) WHERE codex_thread_id IS NOT NULL";

// The current definitions of the two scheduling tables under a given name
// (no IF NOT EXISTS), for rebuilding them.
std::string create_scheduled_tasks(std::string_view table);
std::string create_scheduled_task_runs(std::string_view table);

inline constexpr std::string_view kScheduledTasksDueIndex =
    "CREATE INDEX IF NOT EXISTS idx_scheduled_tasks_due ON scheduled_tasks(enabled, next_run_at)";
inline constexpr std::string_view kScheduledRunsTaskIndex =
    "CREATE INDEX IF NOT EXISTS idx_scheduled_task_runs_task_scheduled_for "
    "ON scheduled_task_runs(scheduled_task_id, scheduled_for DESC)";
inline constexpr std::string_view kScheduledRunsStatusIndex =
    "CREATE INDEX IF NOT EXISTS idx_scheduled_task_runs_status ON scheduled_task_runs(status, created_at)";

}  // namespace mirevak::store::schema

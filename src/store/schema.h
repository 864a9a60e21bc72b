#pragma once
// The database schema of the current version: the nine tables and nine
// indexes every version of the file has, and two additions that speed up
// message pages (an index of the messages' task ids and a table of message
// counts kept by triggers); a program that knows nothing of them still opens
// and writes the file, and the triggers keep the counts right meanwhile.
// Every statement of the store names its columns, because files brought up
// from older versions hold their added columns at the end.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirevak::store::schema {

inline constexpr std::int64_t kVersion = 15;

// The nine tables (IF NOT EXISTS) in dependency order, then every index
// except the unique thread index and the task index.
std::string create_all();

// Two conversations never share an agent thread; any number may have none.
inline constexpr std::string_view kThreadIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_conversations_codex_thread_id "
    "ON conversations(codex_thread_id) WHERE codex_thread_id IS NOT NULL";

// The current definitions of the two scheduling tables under a given name
// (no IF NOT EXISTS), for rebuilding them.
std::string create_scheduled_tasks(std::string_view table);
std::string create_scheduled_task_runs(std::string_view table);

// The agent task id of a message as far as SQL can read it from
// metadata_json, for the index that finds a task's messages without parsing
// every message of the conversation. The exact reading is
// message_codex_task_id (message_metadata.h); this expression never misses a
// message that reading gives a task id, because it yields
//   - the task id itself, when SQL's reading is sure to agree: the text is
//     valid JSON, spells the key once and holds no backslash-u escape (so
//     the key is neither escaped nor repeated), and the value is a string
//     that starts and ends with printable ASCII, which trimming keeps as is;
//   - NULL when no task id can be there: the key is not spelled, or its
//     value is not a string;
//   - the integer 1 for everything else, which the exact reading decides.
// It raises no error on any stored text (metadata is not checked on write).
// A query must repeat the expression exactly for SQLite to use the index.
inline constexpr std::string_view kMessageTaskKey = R"(CASE
  WHEN instr(metadata_json, 'codexTaskId') = 0 AND instr(metadata_json, '\u') = 0 THEN NULL
  WHEN typeof(metadata_json) = 'text' AND instr(metadata_json, '\u') = 0
    AND instr(substr(metadata_json, instr(metadata_json, 'codexTaskId') + 11), 'codexTaskId') = 0
    AND json_valid(metadata_json)
  THEN CASE
    WHEN json_type(metadata_json, '$.codexTaskId') IS NOT 'text' THEN NULL
    WHEN unicode(json_extract(metadata_json, '$.codexTaskId')) BETWEEN 33 AND 126
      AND unicode(substr(json_extract(metadata_json, '$.codexTaskId'), -1)) BETWEEN 33 AND 126
    THEN json_extract(metadata_json, '$.codexTaskId')
    ELSE 1 END
  ELSE 1 END)";
inline constexpr std::string_view kMessagesTaskIndexName = "idx_messages_conversation_task";
// Needs messages.metadata_json, which files before version 12 gain late.
std::string create_messages_task_index();

// The number of messages of each conversation that has had one. A count is
// only as right as the triggers that have kept it since the table was
// filled, so the table, its triggers and the filling come and go together.
inline constexpr std::string_view kMessageCountsTable = "conversation_message_counts";
inline constexpr std::array<std::string_view, 3> kMessageCountTriggers = {
    "conversation_message_counts_insert", "conversation_message_counts_delete", "conversation_message_counts_move"};
// Creates the table and its triggers (no IF NOT EXISTS) and fills it.
std::string create_message_counts();

inline constexpr std::string_view kScheduledTasksDueIndex =
    "CREATE INDEX IF NOT EXISTS idx_scheduled_tasks_due ON scheduled_tasks(enabled, next_run_at)";
inline constexpr std::string_view kScheduledRunsTaskIndex =
    "CREATE INDEX IF NOT EXISTS idx_scheduled_task_runs_task_scheduled_for "
    "ON scheduled_task_runs(scheduled_task_id, scheduled_for DESC)";
inline constexpr std::string_view kScheduledRunsStatusIndex =
    "CREATE INDEX IF NOT EXISTS idx_scheduled_task_runs_status ON scheduled_task_runs(status, created_at)";

}  // namespace mirevak::store::schema

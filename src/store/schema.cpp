/*
 * Builds the SQL text for the database's tables, indexes and triggers; running it is left to the
 * caller. The column lists are constants without a table name, so one list can serve both the full
 * schema and a table built under another name. create_all can be repeated on an existing database,
 * because its tables and the indexes written out here are created only if absent. The message task
 * index and the message counts are not part of it and have to be run separately.
 */
#include "store/schema.h"

#include <fmt/format.h>

namespace mirevak::store::schema {

namespace {

// Like the other lists, this goes between the parentheses create_table writes, so it must not end
// in a comma. The unique path allows one project per folder path.
constexpr std::string_view kProjects = R"(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  path TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  last_opened_at TEXT,
  managed INTEGER NOT NULL DEFAULT 0,
  project_type TEXT,
  workflow_skill_path TEXT
)";

// Deleting a project deletes its conversations, and through their own foreign keys the messages,
// tasks, snapshots and pending messages below them.
constexpr std::string_view kConversations = R"(
  id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL,
  title TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  last_message_at TEXT,
  pinned INTEGER NOT NULL DEFAULT 0,
  archived INTEGER NOT NULL DEFAULT 0,
  workflow_skill_path TEXT,
  codex_thread_id TEXT,
  codex_status TEXT NOT NULL DEFAULT 'unbound',
  codex_cwd TEXT,
  codex_model_json TEXT,
  codex_last_resume_at TEXT,
  codex_recovery_error TEXT,
  codex_queue_paused INTEGER NOT NULL DEFAULT 0,
  FOREIGN KEY (project_id) REFERENCES projects(id) ON DELETE CASCADE
)";

// The '{}' default keeps metadata_json readable as JSON when an insert leaves it out.
constexpr std::string_view kMessages = R"(
  id TEXT PRIMARY KEY,
  conversation_id TEXT NOT NULL,
  role TEXT NOT NULL,
  content TEXT NOT NULL,
  metadata_json TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL,
  FOREIGN KEY (conversation_id) REFERENCES conversations(id) ON DELETE CASCADE
)";

// conversation_id has no foreign key: it also holds the key "__new_chat__".
constexpr std::string_view kConversationDrafts = R"(
  project_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  content TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (project_id, conversation_id),
  FOREIGN KEY (project_id) REFERENCES projects(id) ON DELETE CASCADE
)";

// parent_task_id has no foreign key, so the database does not check that the parent exists and
// does not clear the value when it goes.
constexpr std::string_view kConversationTasks = R"(
  task_id TEXT PRIMARY KEY,
  conversation_id TEXT NOT NULL,
  status TEXT NOT NULL,
  last_event_seq INTEGER NOT NULL DEFAULT 0,
  thread_id TEXT,
  turn_id TEXT,
  parent_task_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (conversation_id) REFERENCES conversations(id) ON DELETE CASCADE
)";

// With task_id as the primary key a task has at most one snapshot; a newer one has to replace the
// row. The task itself is not referenced, only the conversation.
constexpr std::string_view kConversationTurnSnapshots = R"(
  task_id TEXT PRIMARY KEY,
  conversation_id TEXT NOT NULL,
  snapshot_seq INTEGER NOT NULL,
  projection_json TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (conversation_id) REFERENCES conversations(id) ON DELETE CASCADE
)";

// The unique client_request_id makes a repeated insert of the same request fail instead of queuing
// it twice. The row disappears with its conversation or with its message, whichever is deleted
// first.
constexpr std::string_view kConversationPendingMessages = R"(
  id TEXT PRIMARY KEY,
  client_request_id TEXT NOT NULL UNIQUE,
  conversation_id TEXT NOT NULL,
  message_id TEXT NOT NULL,
  content TEXT NOT NULL,
  attachments_json TEXT NOT NULL,
  model TEXT,
  model_config_json TEXT,
  workflow_skill_path TEXT,
  selected_skills_json TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  cwd TEXT,
  FOREIGN KEY (conversation_id) REFERENCES conversations(id) ON DELETE CASCADE,
  FOREIGN KEY (message_id) REFERENCES messages(id) ON DELETE CASCADE
)";

// A NULL next_run_at means the task is not due at any time. The permission default applies only to
// inserts that leave the column out; create_scheduled_task names it.
constexpr std::string_view kScheduledTasks = R"(
  id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL,
  name TEXT NOT NULL,
  prompt TEXT NOT NULL,
  schedule_kind TEXT NOT NULL,
  schedule_json TEXT NOT NULL,
  permission_mode TEXT NOT NULL DEFAULT 'full-auto',
  model_id TEXT,
  workflow_skill_path TEXT,
  enabled INTEGER NOT NULL DEFAULT 1,
  next_run_at TEXT,
  last_run_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (project_id) REFERENCES projects(id) ON DELETE CASCADE
)";

// The two foreign keys act differently: deleting the task deletes its runs, while deleting the
// conversation only clears the link and keeps the run as history. conversation_id must stay
// nullable for that. No constraint limits status, so its values are up to the code that writes
// them.
constexpr std::string_view kScheduledTaskRuns = R"(
  id TEXT PRIMARY KEY,
  scheduled_task_id TEXT NOT NULL,
  conversation_id TEXT,
  scheduled_for TEXT NOT NULL,
  status TEXT NOT NULL,
  codex_task_id TEXT,
  started_at TEXT,
  finished_at TEXT,
  error_message TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (scheduled_task_id) REFERENCES scheduled_tasks(id) ON DELETE CASCADE,
  FOREIGN KEY (conversation_id) REFERENCES conversations(id) ON DELETE SET NULL
)";

// The column order lets one index serve both the filter and the sort: messages of one conversation
// come out by created_at, with id settling equal times. The pending index does the same within one
// status.
constexpr std::string_view kIndexes = R"(
CREATE INDEX IF NOT EXISTS idx_conversations_project_id ON conversations(project_id);
CREATE INDEX IF NOT EXISTS idx_messages_conversation_created_id ON messages(conversation_id, created_at, id);
CREATE INDEX IF NOT EXISTS idx_conversation_drafts_project_id ON conversation_drafts(project_id);
CREATE INDEX IF NOT EXISTS idx_conversation_tasks_conversation_id ON conversation_tasks(conversation_id);
CREATE INDEX IF NOT EXISTS idx_pending_messages_conversation_status_created
  ON conversation_pending_messages(conversation_id, status, created_at, id);
)";

// The parts are put in unquoted, so the table name must be a plain identifier from the program,
// not user text.
std::string create_table(std::string_view prefix, std::string_view table, std::string_view columns) {
  return fmt::format("{} {} ({});\n", prefix, table, columns);
}

}  // namespace

// IF NOT EXISTS skips a table that is already there even when its columns differ, so a column
// added to a list above does not reach an existing database through this call.
std::string create_all() {
  constexpr std::string_view kCreate = "CREATE TABLE IF NOT EXISTS";
  std::string sql;
  sql += create_table(kCreate, "projects", kProjects);
  sql += create_table(kCreate, "conversations", kConversations);
  sql += create_table(kCreate, "messages", kMessages);
  sql += create_table(kCreate, "conversation_drafts", kConversationDrafts);
  sql += create_table(kCreate, "conversation_tasks", kConversationTasks);
  sql += create_table(kCreate, "conversation_turn_snapshots", kConversationTurnSnapshots);
  sql += create_table(kCreate, "conversation_pending_messages", kConversationPendingMessages);
  sql += create_table(kCreate, "scheduled_tasks", kScheduledTasks);
  sql += create_table(kCreate, "scheduled_task_runs", kScheduledTaskRuns);
  // Indexes come after the tables, because creating an index on a missing table fails.
  sql += kIndexes;
  // These constants carry no closing semicolon; it is added here.
  sql += fmt::format("{};\n{};\n{};\n", kScheduledTasksDueIndex, kScheduledRunsTaskIndex, kScheduledRunsStatusIndex);
  return sql;
}

// SQLite uses an index on an expression only for queries that write the same expression, so they
// should build on kMessageTaskKey too. The text is one statement without a closing semicolon.
std::string create_messages_task_index() {
  return fmt::format("CREATE INDEX IF NOT EXISTS {} ON messages(conversation_id, ({}), created_at, id)",
                     kMessagesTaskIndexName, kMessageTaskKey);
}

// Meant to run once: the table and triggers are created without IF NOT EXISTS, so a second run
// fails on the existing table.
std::string create_message_counts() {
  // A message is never moved to another conversation by this program; the
  // third trigger keeps the counts right should anything else do it.
  constexpr std::string_view kAdd =
      "INSERT INTO {0} (conversation_id, message_count) VALUES (NEW.conversation_id, 1)"
      " ON CONFLICT(conversation_id) DO UPDATE SET message_count = message_count + 1;";
  constexpr std::string_view kRemove =
      "UPDATE {0} SET message_count = message_count - 1 WHERE conversation_id = OLD.conversation_id;";
  // A conversation's first message inserts a row with 1 and the second meets the conflict and
  // makes it 2. Deleting both leaves a row with 0, not a missing row.
  const std::string add = fmt::format(fmt::runtime(kAdd), kMessageCountsTable);
  const std::string remove = fmt::format(fmt::runtime(kRemove), kMessageCountsTable);
  std::string sql = fmt::format(
      "CREATE TABLE {} (\n"
      "  conversation_id TEXT PRIMARY KEY,\n"
      "  message_count INTEGER NOT NULL,\n"
      "  FOREIGN KEY (conversation_id) REFERENCES conversations(id) ON DELETE CASCADE\n"
      ") WITHOUT ROWID;\n",
      kMessageCountsTable);
  sql += fmt::format("CREATE TRIGGER {} AFTER INSERT ON messages BEGIN {} END;\n", kMessageCountTriggers[0], add);
  sql += fmt::format("CREATE TRIGGER {} AFTER DELETE ON messages BEGIN {} END;\n", kMessageCountTriggers[1], remove);
  // IS NOT also compares NULL correctly, and an update that keeps the conversation does nothing.
  // Moving a message from a conversation with 3 to one with 1 leaves 2 and 2.
  sql += fmt::format(
      "CREATE TRIGGER {} AFTER UPDATE OF conversation_id ON messages"
      " WHEN OLD.conversation_id IS NOT NEW.conversation_id BEGIN {} {} END;\n",
      kMessageCountTriggers[2], remove, add);
  // Counts the messages that were there before the triggers. A conversation without messages gets
  // no row, so a reader has to take a missing row as 0. A message inserted between the triggers
  // and this step would already have a count row and make the insert fail, so the whole text
  // belongs in one transaction.
  sql += fmt::format(
      "INSERT INTO {} (conversation_id, message_count)"
      " SELECT conversation_id, count(*) FROM messages GROUP BY conversation_id;\n",
      kMessageCountsTable);
  return sql;
}

// Here an existing table of that name is an error and is not silently kept, so the caller knows
// the result has exactly these columns.
std::string create_scheduled_tasks(std::string_view table) {
  return create_table("CREATE TABLE", table, kScheduledTasks);
}

// Whatever name is given, the foreign keys still point to scheduled_tasks and conversations.
std::string create_scheduled_task_runs(std::string_view table) {
  return create_table("CREATE TABLE", table, kScheduledTaskRuns);
}

}  // namespace mirevak::store::schema

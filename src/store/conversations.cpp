/*
 * Reads and writes the rows of the conversations table. The public operations open a connection of
 * their own, while fetch_conversation and begin_with_conversation work on one the caller already
 * has, so that a read can take part in the caller's transaction. Operations that change one row
 * with a single statement go without an explicit transaction; update and delete need one because
 * they run several steps. Those that answer a record fetch the row again after writing, so the
 * caller gets what the table holds and not what was sent.
 */
#include "store/conversations.h"

#include "store/operation_checks.h"
#include "store/operation_start.h"
#include "store/record_id.h"
#include "store/store_refusals.h"
#include "store/text_fields.h"
#include "store/timestamp.h"
#include "store/transaction.h"

namespace mirevak::store {

namespace {

// The column order behind this text must match positions 0 to 14 read by map_conversation_row.
// Users append their clauses with a leading space.
const std::string kSelectConversations = "SELECT " + std::string(kConversationColumns) + " FROM conversations";

}  // namespace

Result<std::string> required_conversation_id(std::string_view conversation_id) {
  return required_text(conversation_id, kConversationIdEmptyText);
}

// Columns are read by position, so a column added or moved in the select list must be moved here
// too. No read is checked here: the Row remembers a failed one, and the connection then fails the
// whole query instead of handing out the half-filled record.
ConversationRecord map_conversation_row(Row& row) {
  return ConversationRecord{
      .id = row.text(0),
      .projectId = row.text(1),
      .title = row.text(2),
      .createdAt = row.text(3),
      .updatedAt = row.text(4),
      .lastMessageAt = row.optional_text(5),
      .pinned = row.flag(6),
      .archived = row.flag(7),
      .workflowSkillPath = row.optional_text(8),
      .codexThreadId = row.optional_text(9),
      .codexStatus = row.text(10),
      .codexCwd = row.optional_text(11),
      .codexModelJson = row.optional_text(12),
      .codexLastResumeAt = row.optional_text(13),
      .codexRecoveryError = row.optional_text(14),
  };
}

Result<std::optional<ConversationRecord>> fetch_conversation(Connection& connection, std::string_view conversation_id) {
  // A missing row is an empty optional, not an error; each caller decides whether that is a
  // refusal.
  return connection.query_one(kSelectConversations + " WHERE id = ?1", map_conversation_row, conversation_id);
}

Result<LockedRow<ConversationRecord>> begin_with_conversation(Connection& connection,
                                                              const std::string& conversation_id) {
  // The row is fetched after the transaction has begun, so it cannot change between this read and
  // the caller's write. The caller must commit through the returned tx.
  return begin_with_row(connection, conversation_id, fetch_conversation, kConversationMissingText);
}

Result<std::optional<ConversationRecord>> get_conversation(const Database& database, std::string_view conversation_id) {
  auto opened = MV_TRY(open_for_id(database, required_conversation_id(conversation_id)));
  return fetch_conversation(opened.connection, opened.id);
}

Result<std::vector<ConversationRecord>> list_conversations(const Database& database, std::string_view project_id,
                                                           bool include_archived) {
  auto connection = MV_TRY(open_connection(database));
  // With include_archived true, ?2 makes the condition hold for every row of the project; with
  // false only archived = 0 passes. Pinned rows come first however old they are, and a
  // conversation without messages is placed by its updated_at. An unknown project gives an empty
  // list.
  return connection.query_all(kSelectConversations +
                                  " WHERE project_id = ?1 AND (?2 OR archived = 0)"
                                  " ORDER BY pinned DESC, COALESCE(last_message_at, updated_at) DESC,"
                                  " created_at DESC",
                              map_conversation_row, project_id, include_archived);
}

Result<ConversationRecord> create_conversation(const Database& database, std::string_view project_id,
                                               const std::optional<std::string>& title,
                                               const std::optional<std::string>& workflow_skill_path) {
  auto project = non_blank_text(project_id);
  if (!project) return fail(AppError::invalid_input(std::string(kProjectIdEmptyText)));
  // When no usable title is given, the default one is stored, so the title column gets a text in
  // either case.
  std::string new_title = optional_text(title).value_or(std::string(kDefaultConversationTitle));
  auto skill_path = optional_text(workflow_skill_path);

  auto connection = MV_TRY(open_connection(database));
  std::string now = now_timestamp();
  std::string id = new_record_id("conversation");
  // The project is not looked up first: its foreign key refuses an unknown one.
  MV_TRY(connection.execute(
      "INSERT INTO conversations (id, project_id, title, created_at, updated_at, workflow_skill_path)"
      " VALUES (?1, ?2, ?3, ?4, ?4, ?5)",
      id, *project, new_title, now, skill_path));
  // The insert leaves out columns such as codex_status, so their table defaults are known only by
  // reading the row back.
  return read_back(fetch_conversation(connection, id), kConversationReadBackText);
}

Result<ConversationRecord> update_conversation(const Database& database, std::string_view conversation_id,
                                               const std::optional<std::string>& title, std::optional<bool> pinned,
                                               std::optional<bool> archived) {
  auto opened = MV_TRY(open_for_id(database, required_conversation_id(conversation_id)));
  auto& [connection, id] = opened;
  // Read and write in one transaction: a rename and a pin at the same time
  // must not undo each other.
  auto current = MV_TRY(begin_with_conversation(connection, id));

  // An empty argument keeps the stored value. For a row titled "Plan", a call with only pinned =
  // true writes "Plan" again, pinned as true and archived as it was.
  std::string new_title = optional_text(title).value_or(current.row.title);
  bool new_pinned = pinned.value_or(current.row.pinned);
  bool new_archived = archived.value_or(current.row.archived);
  // updated_at moves even when the three values stay the same, which also moves a conversation
  // without messages in the list order.
  MV_TRY(connection.execute(
      "UPDATE conversations SET title = ?1, pinned = ?2, archived = ?3, updated_at = ?4 WHERE id = ?5", new_title,
      new_pinned, new_archived, now_timestamp(), id));
  MV_TRY(current.tx.commit());
  // This read runs after the commit, so it may already show a later change by another writer.
  return read_back(fetch_conversation(connection, id), kConversationUpdateReadBackText);
}

Result<bool> delete_conversation(const Database& database, std::string_view conversation_id) {
  auto opened = MV_TRY(open_for_id(database, required_conversation_id(conversation_id)));
  auto& [connection, id] = opened;
  // Drafts name conversations without a foreign key, so they are removed
  // here; both deletes stand or fall together.
  auto tx = MV_TRY(Transaction::begin(connection));
  MV_TRY(connection.execute("DELETE FROM conversation_drafts WHERE conversation_id = ?1", id));
  // Only this count decides the answer; the number of drafts removed above is dropped. SQLite
  // leaves rows removed by foreign key actions out of it, so an unknown id gives 0 and the answer
  // false, not an error.
  auto deleted = MV_TRY(connection.execute("DELETE FROM conversations WHERE id = ?1", id));
  MV_TRY(tx.commit());
  return deleted > 0;
}

// Thread and status are required and always replaced. An empty cwd or model_json keeps the stored
// value through COALESCE, but an empty recovery_error clears the column: with cwd "/a" and an
// error stored, a call giving neither leaves "/a" and sets the error to NULL. updated_at is not
// touched.
Result<ConversationRecord> bind_codex_thread(const Database& database, std::string_view conversation_id,
                                             std::string_view thread_id, std::string_view status,
                                             const std::optional<std::string>& cwd,
                                             const std::optional<std::string>& model_json,
                                             const std::optional<std::string>& recovery_error) {
  auto id = MV_TRY(required_conversation_id(conversation_id));
  auto thread = non_blank_text(thread_id);
  if (!thread) return fail(AppError::invalid_input(std::string(kThreadIdEmptyText)));
  auto new_status = non_blank_text(status);
  if (!new_status) return fail(AppError::invalid_input(std::string(kCodexStatusEmptyText)));

  auto connection = MV_TRY(open_connection(database));
  // A thread already bound to another conversation fails on the unique index.
  MV_TRY(connection.execute(
      "UPDATE conversations SET codex_thread_id = ?1, codex_status = ?2, codex_cwd = COALESCE(?3, codex_cwd),"
      " codex_model_json = COALESCE(?4, codex_model_json), codex_last_resume_at = ?5, codex_recovery_error = ?6"
      " WHERE id = ?7",
      *thread, *new_status, optional_text(cwd), optional_text(model_json), now_timestamp(),
      optional_text(recovery_error), id));
  // The number of updated rows is not looked at, so an unknown conversation id is noticed here,
  // when no row comes back.
  return read_back(fetch_conversation(connection, id), kBindingReadBackText);
}

Status set_queue_paused(const Database& database, std::string_view conversation_id, bool paused) {
  auto id = MV_TRY(required_conversation_id(conversation_id));
  auto connection = MV_TRY(open_connection(database));
  auto updated = MV_TRY(connection.execute(
      "UPDATE conversations SET codex_queue_paused = ?1, updated_at = ?2 WHERE id = ?3", paused, now_timestamp(), id));
  // SQLite counts rows matched by the WHERE clause even if their values stay the same, so pausing
  // a paused conversation still gives 1. A count of 0 means the id is unknown.
  if (updated != 1) return fail(AppError::invalid_input(std::string(kConversationMissingText)));
  return {};
}

Result<std::vector<std::string>> list_paused_conversation_ids(const Database& database) {
  auto connection = MV_TRY(open_connection(database));
  // Ids are sorted as text, which keeps the order the same from call to call; with nothing paused
  // the list is empty.
  return connection.query_all("SELECT id FROM conversations WHERE codex_queue_paused = 1 ORDER BY id ASC",
                              [](Row& row) { return row.text(0); });
}

}  // namespace mirevak::store

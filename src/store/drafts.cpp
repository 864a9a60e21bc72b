/*
 * Reads, stores and clears composer text in conversation_drafts. Both public operations check the
 * project id before they open a connection, then turn the optional conversation id into a key that
 * is never absent, so one set of statements serves chats with and without a conversation. Rows
 * leave through map_draft_row, which undoes that mapping.
 */
#include "store/drafts.h"

#include "base/text.h"
#include "store/operation_checks.h"
#include "store/store_refusals.h"
#include "store/text_fields.h"
#include "store/timestamp.h"

namespace mirevak::store {

namespace {

Result<std::string> required_project_id(std::string_view project_id) {
  return required_text(project_id, kProjectIdEmptyText);
}

DraftRecord map_draft_row(Row& row) {
  DraftRecord draft{
      .projectId = row.text(0), .conversationId = row.text(1), .content = row.text(2), .updatedAt = row.text(3)};
  // The placeholder key stays inside the table: callers see an absent conversation id instead.
  if (draft.conversationId == kNewChatDraftKey) draft.conversationId.reset();
  return draft;
}

Result<std::optional<DraftRecord>> fetch_draft(Connection& connection, const std::string& project_id,
                                               const std::string& key) {
  return connection.query_one(
      "SELECT project_id, conversation_id, content, updated_at FROM conversation_drafts"
      " WHERE project_id = ?1 AND conversation_id = ?2",
      map_draft_row, project_id, key);
}

}  // namespace

std::string draft_conversation_key(const std::optional<std::string>& conversation_id) {
  // A NULL key would not work here: SQL's = never matches NULL and a unique index counts NULLs as
  // distinct, so neither fetch_draft nor the upsert would find the stored row.
  return optional_text(conversation_id).value_or(std::string(kNewChatDraftKey));
}

Result<std::optional<DraftRecord>> get_draft(const Database& database, std::string_view project_id,
                                             const std::optional<std::string>& conversation_id) {
  auto project = MV_TRY(required_project_id(project_id));
  auto connection = MV_TRY(open_connection(database));
  return fetch_draft(connection, project, draft_conversation_key(conversation_id));
}

Result<std::optional<DraftRecord>> save_draft(const Database& database, std::string_view project_id,
                                              const std::optional<std::string>& conversation_id,
                                              std::string_view content) {
  auto project = MV_TRY(required_project_id(project_id));
  auto connection = MV_TRY(open_connection(database));
  std::string key = draft_conversation_key(conversation_id);

  // Clearing a draft that does not exist succeeds too, and since a delete checks no project, an
  // unknown project id passes here without an error.
  if (base::is_blank(content)) {
    MV_TRY(connection.execute("DELETE FROM conversation_drafts WHERE project_id = ?1 AND conversation_id = ?2", project,
                              key));
    return std::optional<DraftRecord>();
  }

  // A project id that names no project fails on the foreign key.
  MV_TRY(connection.execute(
      "INSERT INTO conversation_drafts (project_id, conversation_id, content, updated_at) VALUES (?1, ?2, ?3, ?4)"
      " ON CONFLICT(project_id, conversation_id)"
      " DO UPDATE SET content = excluded.content, updated_at = excluded.updated_at",
      project, key, content, now_timestamp()));
  // Reading the row back answers what the table holds now, including the timestamp just written.
  return fetch_draft(connection, project, key);
}

}  // namespace mirevak::store

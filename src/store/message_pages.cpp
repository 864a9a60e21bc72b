#include "store/message_pages.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "base/text.h"
#include "store/message_metadata.h"
#include "store/messages.h"
#include "store/schema.h"

namespace mirevak::store {

namespace {

using records::MessageCursorRecord;
using records::ProjectionMessage;
using Messages = std::vector<ProjectionMessage>;

// Conversation order: created_at, then id, byte by byte (std::string
// compares like SQLite's BINARY collation).
bool earlier(const ProjectionMessage& a, const ProjectionMessage& b) {
  if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt;
  return a.id < b.id;
}

MessageCursorRecord cursor_of(const ProjectionMessage& message) { return {message.createdAt, message.id}; }

Result<Messages> newest_before(Connection& connection, std::string_view conversation_id,
                               const std::optional<MessageCursorRecord>& cursor, std::uint32_t limit) {
  if (!cursor) {
    static const std::string sql =
        fmt::format("SELECT {} FROM messages WHERE conversation_id = ?1 ORDER BY created_at DESC, id DESC LIMIT ?2",
                    kMessageColumns);
    return connection.query_all(sql, map_message_row, conversation_id, std::int64_t{limit});
  }
  static const std::string sql = fmt::format(
      "SELECT {} FROM messages WHERE conversation_id = ?1 AND (created_at, id) < (?2, ?3)"
      " ORDER BY created_at DESC, id DESC LIMIT ?4",
      kMessageColumns);
  return connection.query_all(sql, map_message_row, conversation_id, cursor->createdAt, cursor->id,
                              std::int64_t{limit});
}

// Every message of the task, in conversation order. The task index yields
// the rows whose task id SQL reads as this one and the rows it cannot decide
// (schema.h); the exact reading then keeps the task's own. The index is
// named, so that a query that no longer matches its expression fails rather
// than reads the whole conversation.
Result<Messages> task_messages(Connection& connection, std::string_view conversation_id, const std::string& task_id) {
  static const std::string sql = fmt::format(
      "SELECT {} FROM messages INDEXED BY {} WHERE conversation_id = ?1 AND ({}) IN (?2, 1)"
      " ORDER BY created_at ASC, id ASC",
      kMessageColumns, schema::kMessagesTaskIndexName, schema::kMessageTaskKey);
  auto candidates = connection.query_all(sql, map_message_row, conversation_id, task_id);
  if (!candidates) return candidates;
  std::erase_if(*candidates, [&](const ProjectionMessage& m) { return message_codex_task_id(m) != task_id; });
  return candidates;
}

// Every message from `first` (included) up to `end` (excluded).
Result<Messages> messages_between(Connection& connection, std::string_view conversation_id,
                                  const ProjectionMessage& first, const ProjectionMessage& end) {
  static const std::string sql = fmt::format(
      "SELECT {} FROM messages WHERE conversation_id = ?1 AND (created_at, id) >= (?2, ?3)"
      " AND (created_at, id) < (?4, ?5) ORDER BY created_at ASC, id ASC",
      kMessageColumns);
  return connection.query_all(sql, map_message_row, conversation_id, first.createdAt, first.id, end.createdAt, end.id);
}

// Makes the page start at the first message of the task of its oldest
// message, with every message in between, and adds the task's messages that
// lie beyond the page (they belong to the same turn).
Status widen_to_task(Connection& connection, std::string_view conversation_id, const std::string& task_id,
                     Messages& page) {
  auto task = MV_TRY(task_messages(connection, conversation_id, task_id));
  if (task.empty()) return {};

  Messages added;
  if (earlier(task.front(), page.front())) {
    auto between = MV_TRY(messages_between(connection, conversation_id, task.front(), page.front()));
    added = std::move(between);
  }
  std::unordered_set<std::string> on_page;
  for (const auto& m : page) on_page.insert(m.id);
  for (const auto& m : added) on_page.insert(m.id);
  for (auto& m : task) {
    if (on_page.insert(m.id).second) added.push_back(std::move(m));
  }
  page.insert(page.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  std::sort(page.begin(), page.end(), earlier);
  return {};
}

Result<bool> has_message_before(Connection& connection, std::string_view conversation_id,
                                const MessageCursorRecord& cursor) {
  auto found = MV_TRY(connection.query_one(
      "SELECT EXISTS (SELECT 1 FROM messages WHERE conversation_id = ?1 AND (created_at, id) < (?2, ?3))",
      [](Row& r) { return r.flag(0); }, conversation_id, cursor.createdAt, cursor.id));
  return found.value_or(false);
}

Result<std::int64_t> count_messages(Connection& connection, std::string_view conversation_id) {
  // Kept by triggers on messages (schema.h), so the rows are not counted.
  static const std::string sql =
      fmt::format("SELECT message_count FROM {} WHERE conversation_id = ?1", schema::kMessageCountsTable);
  auto count = MV_TRY(connection.query_one(
      sql, [](Row& r) { return r.int64(0); }, conversation_id));
  return count.value_or(0);
}

}  // namespace

Result<MessagePage> list_message_page(const Database& database, std::string_view conversation_id,
                                      const std::optional<records::MessageCursorRecord>& before_cursor,
                                      std::uint32_t page_size) {
  const std::uint32_t limit = std::clamp(page_size, kMinPageSize, kMaxPageSize);
  auto connection = MV_TRY(open_connection(database));

  auto newest = MV_TRY(newest_before(connection, conversation_id, before_cursor, limit));
  MessagePage page;
  page.messages = std::move(newest);
  std::reverse(page.messages.begin(), page.messages.end());

  if (!page.messages.empty()) {
    if (auto task_id = message_codex_task_id(page.messages.front())) {
      MV_TRY(widen_to_task(connection, conversation_id, *task_id, page.messages));
    }
    page.beforeCursor = cursor_of(page.messages.front());
    auto more = MV_TRY(has_message_before(connection, conversation_id, *page.beforeCursor));
    page.hasMore = more;
  }
  if (!before_cursor) {
    auto total = MV_TRY(count_messages(connection, conversation_id));
    page.totalCount = total;
  }
  return page;
}

Result<std::vector<std::string>> list_user_prompt_history(const Database& database, std::string_view conversation_id,
                                                          std::uint32_t count) {
  const std::uint32_t wanted = std::clamp(count, std::uint32_t{1}, kMaxPromptHistory);
  auto connection = MV_TRY(open_connection(database));

  struct UserRow {
    std::string content;
    std::string metadata_json;
  };
  auto rows = MV_TRY(connection.query_all(
      "SELECT content, metadata_json FROM messages WHERE conversation_id = ?1 AND role = 'user'"
      " ORDER BY created_at DESC, id DESC LIMIT ?2",
      [](Row& r) {
        return UserRow{r.text(0), r.text(1)};
      },
      conversation_id, std::int64_t{wanted} * 4));

  std::vector<std::string> prompts;
  for (const auto& row : rows) {
    if (prompts.size() >= wanted) break;
    if (is_approval_metadata(row.metadata_json)) continue;
    auto text = base::trim_unicode(row.content);
    if (text.empty()) continue;
    prompts.emplace_back(text);
  }
  std::reverse(prompts.begin(), prompts.end());
  return prompts;
}

}  // namespace mirevak::store

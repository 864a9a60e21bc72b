/*
 * Reads and writes chat messages, with both kinds of write sharing one sequence. append_message
 * and save_message check their input before a connection is opened, then give write_message a
 * lambda that stores the row and answers its id. write_message begins the transaction, takes one
 * timestamp, runs the lambda, moves the conversation's times, reads the row back and commits last,
 * so a failure at an earlier step returns without committing.
 */
#include "store/messages.h"

#include <fmt/format.h>

#include "store/operation_checks.h"
#include "store/record_id.h"
#include "store/store_refusals.h"
#include "store/text_fields.h"
#include "store/timestamp.h"
#include "store/transaction.h"

namespace mirevak::store {

namespace {

// The checked, trimmed inputs of a write.
struct MessageInput {
  std::string conversation_id;
  std::string role;
  std::string content;
  std::string metadata_json;
};

// Checks run in this order and stop at the first failure, so a call with a blank role and blank
// content is refused for its role.
Result<MessageInput> check_input(std::string_view conversation_id, std::string_view role, std::string_view content,
                                 const std::optional<std::string>& metadata_json) {
  auto conversation = MV_TRY(required_text(conversation_id, kConversationIdEmptyText));
  auto trimmed_role = MV_TRY(required_text(role, kMessageRoleEmptyText));
  auto trimmed_content = MV_TRY(required_text(content, kMessageContentEmptyText));
  // Metadata that is absent is stored as an empty object, so the column holds text, which
  // map_message_row needs.
  return MessageInput{std::move(conversation), std::move(trimmed_role), std::move(trimmed_content),
                      optional_text(metadata_json).value_or("{}")};
}

Status insert_message(Connection& connection, const std::string& id, const MessageInput& input,
                      const std::string& now) {
  MV_TRY(
      connection.execute("INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                         id, input.conversation_id, input.role, input.content, input.metadata_json, now));
  return {};
}

Status touch_conversation(Connection& connection, const std::string& conversation_id, const std::string& now) {
  MV_TRY(connection.execute("UPDATE conversations SET updated_at = ?1, last_message_at = ?1 WHERE id = ?2", now,
                            conversation_id));
  return {};
}

// Reads the message back and commits; the message and the conversation's
// times are stored together or not at all.
Result<records::ProjectionMessage> read_back_and_commit(Connection& connection, Transaction& tx,
                                                        const std::string& id) {
  // The open transaction sees its own uncommitted row, so a read that fails here still returns
  // before anything is committed.
  auto stored = read_back(fetch_message(connection, id), kMessageReadBackText);
  if (!stored) return stored;
  MV_TRY(tx.commit());
  return stored;
}

// One write of a message: `write` stores it on the connection, inside a
// write transaction, and answers its id; the conversation's times move with
// it and the stored message is read back before the commit.
template <class Write>
Result<records::ProjectionMessage> write_message(const Database& database, const MessageInput& input,
                                                 const base::Clock& clock, Write& write) {
  auto connection = MV_TRY(open_connection(database));
  auto tx = MV_TRY(Transaction::begin(connection));
  // Taken once and used for both tables, so a new message's created_at equals its conversation's
  // last_message_at exactly.
  const std::string now = now_timestamp(clock);
  auto id = MV_TRY(write(connection, now));
  MV_TRY(touch_conversation(connection, input.conversation_id, now));
  return read_back_and_commit(connection, tx, id);
}

}  // namespace

// Both the columns and the record's members are matched by position. All six are text, so the
// compiler would not notice two of them swapped; a change to kMessageColumns has to be repeated
// here.
records::ProjectionMessage map_message_row(Row& row) {
  return records::ProjectionMessage{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.text(5)};
}

Result<std::optional<records::ProjectionMessage>> fetch_message(Connection& connection, std::string_view message_id) {
  static const std::string sql = fmt::format("SELECT {} FROM messages WHERE id = ?1", kMessageColumns);
  return connection.query_one(sql, map_message_row, message_id);
}

Result<std::vector<records::ProjectionMessage>> fetch_conversation_messages(Connection& connection,
                                                                            std::string_view conversation_id) {
  // The id breaks ties between messages with the same created_at, which keeps their order the same
  // on every read.
  static const std::string sql = fmt::format(
      "SELECT {} FROM messages WHERE conversation_id = ?1 ORDER BY created_at ASC, id ASC", kMessageColumns);
  return connection.query_all(sql, map_message_row, conversation_id);
}

Result<std::vector<records::ProjectionMessage>> list_messages(const Database& database,
                                                              std::string_view conversation_id) {
  auto connection = MV_TRY(open_connection(database));
  return fetch_conversation_messages(connection, conversation_id);
}

Result<records::ProjectionMessage> append_message(const Database& database, std::string_view conversation_id,
                                                  std::string_view role, std::string_view content,
                                                  const std::optional<std::string>& metadata_json,
                                                  const base::Clock& clock) {
  auto input = MV_TRY(check_input(conversation_id, role, content, metadata_json));
  // A named lambda, because write_message takes it by non-const reference and a temporary would
  // not bind.
  auto append = [&](Connection& connection, const std::string& now) -> Result<std::string> {
    std::string id = new_record_id("message", clock);
    MV_TRY(insert_message(connection, id, input, now));
    return id;
  };
  return write_message(database, input, clock, append);
}

Result<records::ProjectionMessage> save_message(const Database& database, std::string_view message_id,
                                                std::string_view conversation_id, std::string_view role,
                                                std::string_view content,
                                                const std::optional<std::string>& metadata_json,
                                                const base::Clock& clock) {
  auto id = MV_TRY(required_text(message_id, kMessageIdEmptyText));
  auto input = MV_TRY(check_input(conversation_id, role, content, metadata_json));

  // The look-up and the write share one write transaction, so two saves of
  // one new id cannot both decide to insert it.
  auto save = [&](Connection& connection, const std::string& now) -> Result<std::string> {
    // Looks up by id alone, not by conversation, so an id already used in another conversation is
    // found and refused below instead of reaching the INSERT.
    auto existing = MV_TRY(fetch_message(connection, id));
    if (!existing) {
      MV_TRY(insert_message(connection, id, input, now));
    } else if ((existing)->conversationId == input.conversation_id) {
      // created_at is left alone, so an edited message keeps its place in the conversation. A
      // message created at 10:00 and saved again at 10:05 still sorts at 10:00, while the
      // conversation's times move to 10:05.
      MV_TRY(connection.execute("UPDATE messages SET role = ?1, content = ?2, metadata_json = ?3 WHERE id = ?4",
                                input.role, input.content, input.metadata_json, id));
    } else {
      // The error leaves write_message before touch_conversation runs, so neither conversation's
      // times move.
      return fail(AppError::invalid_input(std::string(kMessageElsewhereText)));
    }
    return id;
  };
  return write_message(database, input, clock, save);
}

}  // namespace mirevak::store

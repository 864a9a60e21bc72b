/*
 * Reads waiting chat messages from their table and holds the rules the queue operations share:
 * which status texts are valid, what counts as still queued, and what metadata the user message
 * carries. The three fetch functions differ only in their WHERE text; each goes through
 * select_where and map_pending_message_row. Nothing here writes or opens a transaction, so callers
 * decide what is read under a lock.
 */
#include "store/pending_messages.h"
#include "base/cause.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/json.h"
#include "store/store_refusals.h"

namespace mirevak::store {

namespace {

constexpr std::array<std::pair<std::string_view, PendingMessageStatus>, 5> kStatuses = {{
    {"queued", PendingMessageStatus::Queued},
    {"claimed", PendingMessageStatus::Claimed},
    {"sent", PendingMessageStatus::Sent},
    {"error", PendingMessageStatus::Error},
    {"cancelled", PendingMessageStatus::Cancelled},
}};

// The condition becomes part of the SQL, so it holds only fixed text; values are bound to ?1 by
// the caller.
std::string select_where(std::string_view condition) {
  return fmt::format("SELECT {} FROM conversation_pending_messages WHERE {}", kPendingColumns, condition);
}

}  // namespace

Result<PendingMessageStatus> parse_pending_message_status(std::string_view text) {
  for (const auto& [name, status] : kStatuses) {
    if (name == text) return status;
  }
  return fail(AppError::invalid_input(base::with_cause(kPendingStatusUnknownText, text)));
}

// Reads by position, so the numbers must follow the order of kPendingColumns. A new column belongs
// at the end of both, as cwd at 13, since one put in the middle shifts all that follow.
PendingMessageRecord map_pending_message_row(Row& row) {
  return PendingMessageRecord{
      .id = row.text(0),
      .client_request_id = row.text(1),
      .conversation_id = row.text(2),
      .message_id = row.text(3),
      .content = row.text(4),
      .attachments_json = row.text(5),
      .model = row.optional_text(6),
      .model_config_json = row.optional_text(7),
      .workflow_skill_path = row.optional_text(8),
      .selected_skills_json = row.text(9),
      .status = row.text(10),
      .created_at = row.text(11),
      .updated_at = row.text(12),
      .cwd = row.optional_text(13),
  };
}

Result<std::optional<PendingMessageRecord>> fetch_pending_message(Connection& connection, std::string_view id) {
  // Built on the first call and reused after that; only the bound id differs between calls.
  static const std::string sql = select_where("id = ?1");
  return connection.query_one(sql, map_pending_message_row, id);
}

Result<std::optional<PendingMessageRecord>> fetch_pending_message_by_client_request_id(
    Connection& connection, std::string_view client_request_id) {
  static const std::string sql = select_where("client_request_id = ?1");
  return connection.query_one(sql, map_pending_message_row, client_request_id);
}

Result<std::optional<PendingMessageRecord>> fetch_next_queued_pending_message(Connection& connection,
                                                                              std::string_view conversation_id) {
  // The id settles ties, so two messages created at the same timestamp always come out in the same
  // order.
  static const std::string sql =
      select_where("conversation_id = ?1 AND status = 'queued' ORDER BY created_at ASC, id ASC LIMIT 1");
  return connection.query_one(sql, map_pending_message_row, conversation_id);
}

Result<std::string> pending_message_metadata(std::string_view task_id, std::string_view client_request_id,
                                             std::string_view queue_status, std::string_view attachments_json) {
  // Read leniently about repeated keys, as the column check is; the last wins.
  auto attachments = json::parse_node(attachments_json);
  if (!attachments)
    return fail(AppError::invalid_input(base::with_cause(kAttachmentsJsonText, attachments.error().text())));
  Json metadata = Json::object();
  metadata["codexAppServer"] = true;
  metadata["codexTaskId"] = std::string(task_id);
  metadata["codexClientRequestId"] = std::string(client_request_id);
  metadata["codexQueueStatus"] = std::string(queue_status);
  // The attachments are nested as JSON, not as a string: "[]" gives "attachments":[] and not
  // "attachments":"[]".
  metadata["attachments"] = json::to_value(*attachments);
  return json::dump_compact(metadata);
}

Status require_queued_pending_message(const PendingMessageRecord& record) {
  // A status text that is not in kStatuses fails here as invalid input, while a known one such as
  // "sent" gets the not-queued error below.
  auto status = MV_TRY(parse_pending_message_status(record.status));
  if (status != PendingMessageStatus::Queued) return fail(pending_message_not_queued(record.client_request_id));
  return {};
}

// Shared by the check on a row just read and by the guarded updates that find no queued row, so
// both report the same error.
AppError pending_message_not_queued(std::string_view client_request_id) {
  return AppError::message(fmt::format(kPendingNotEditableText, client_request_id));
}

}  // namespace mirevak::store

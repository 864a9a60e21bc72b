#pragma once
// A chat message that waits for its turn: one row of
// conversation_pending_messages, beside its user message and its "queued"
// task row. Its JSON texts are carried as written, never parsed for the page.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "records/record.h"
#include "store/connection.h"

namespace mirevak::store {

// "queued" and "claimed" count as open. The store writes "queued",
// "claimed" and "cancelled"; "sent" and "error" are only read.
enum class PendingMessageStatus { Queued, Claimed, Sent, Error, Cancelled };

// Exact texts only; anything else is InvalidInput "不支持的 pending 消息状态: {}".
Result<PendingMessageStatus> parse_pending_message_status(std::string_view text);

struct PendingMessageRecord {
  std::string id;  // kPendingIdPrefix and the client request id
  std::string client_request_id;
  std::string conversation_id;
  std::string message_id;  // the user message
  std::string content;
  std::string attachments_json;  // a JSON list of CodexChatAttachment
  std::optional<std::string> model;
  std::optional<std::string> model_config_json;  // CodexSelectedModelConfig without its API key
  std::optional<std::string> workflow_skill_path;
  std::string selected_skills_json;  // a JSON list of CodexSkillReference
  std::string status;
  std::string created_at;
  std::string updated_at;
  // The working folder the message was submitted with; none on rows of
  // older versions, which continue in the conversation's folder.
  std::optional<std::string> cwd;

  bool operator==(const PendingMessageRecord&) const = default;
};

inline constexpr std::string_view kPendingIdPrefix = "codex-pending-";

inline constexpr std::string_view kPendingColumns =
    "id, client_request_id, conversation_id, message_id, content, attachments_json, model, model_config_json,"
    " workflow_skill_path, selected_skills_json, status, created_at, updated_at, cwd";

PendingMessageRecord map_pending_message_row(Row& row);

// Reads on the caller's connection or transaction; ids are used as given.
Result<std::optional<PendingMessageRecord>> fetch_pending_message(Connection& connection, std::string_view id);
Result<std::optional<PendingMessageRecord>> fetch_pending_message_by_client_request_id(
    Connection& connection, std::string_view client_request_id);
// The conversation's oldest "queued" message: by created_at, then id.
Result<std::optional<PendingMessageRecord>> fetch_next_queued_pending_message(Connection& connection,
                                                                              std::string_view conversation_id);

// The metadata of a queued user message, compact JSON:
// {"codexAppServer":true,"codexTaskId":…,"codexClientRequestId":…,
//  "codexQueueStatus":…,"attachments":<the attachments as JSON>}.
Result<std::string> pending_message_metadata(std::string_view task_id, std::string_view client_request_id,
                                             std::string_view queue_status, std::string_view attachments_json);

// Only a "queued" message may be edited, cancelled or claimed.
Status require_queued_pending_message(const PendingMessageRecord& record);
// The error of an edit or cancel of a message that is no longer queued.
AppError pending_message_not_queued(std::string_view client_request_id);

}  // namespace mirevak::store

namespace mirevak::records {

template <>
struct RecordInfo<store::PendingMessageRecord> {
  using T = store::PendingMessageRecord;
  static constexpr std::string_view name = "PendingMessageRecord";
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("clientRequestId", &T::client_request_id),
      required("conversationId", &T::conversation_id),
      required("messageId", &T::message_id),
      required("content", &T::content),
      required("attachmentsJson", &T::attachments_json),
      optional("model", &T::model),
      optional("modelConfigJson", &T::model_config_json),
      optional("workflowSkillPath", &T::workflow_skill_path),
      required("selectedSkillsJson", &T::selected_skills_json),
      required("status", &T::status),
      required("createdAt", &T::created_at),
      required("updatedAt", &T::updated_at),
  };
};

}  // namespace mirevak::records

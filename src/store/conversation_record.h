#pragma once
// A conversation as the page and the other store operations receive it: one
// row of the conversations table. The queue-pause flag is not part of it.

#include <optional>
#include <string>

#include "records/record.h"

namespace mirevak::store {

struct ConversationRecord {
  std::string id;
  std::string projectId;
  std::string title;
  std::string createdAt;
  std::string updatedAt;
  std::optional<std::string> lastMessageAt;
  bool pinned = false;
  bool archived = false;
  std::optional<std::string> workflowSkillPath;
  std::optional<std::string> codexThreadId;
  std::string codexStatus;  // "unbound" until the agent client binds a thread
  std::optional<std::string> codexCwd;
  std::optional<std::string> codexModelJson;  // kept as the stored text, never parsed
  std::optional<std::string> codexLastResumeAt;
  std::optional<std::string> codexRecoveryError;

  bool operator==(const ConversationRecord&) const = default;
};

}  // namespace mirevak::store

namespace mirevak::records {

template <>
struct RecordInfo<store::ConversationRecord> {
  using R = store::ConversationRecord;
  static constexpr std::string_view name = "ConversationRecord";
  static constexpr auto fields = std::tuple{
      required("id", &R::id),
      required("projectId", &R::projectId),
      required("title", &R::title),
      required("createdAt", &R::createdAt),
      required("updatedAt", &R::updatedAt),
      optional("lastMessageAt", &R::lastMessageAt),
      required("pinned", &R::pinned),
      required("archived", &R::archived),
      optional("workflowSkillPath", &R::workflowSkillPath),
      optional("codexThreadId", &R::codexThreadId),
      required("codexStatus", &R::codexStatus),
      optional("codexCwd", &R::codexCwd),
      optional("codexModelJson", &R::codexModelJson),
      optional("codexLastResumeAt", &R::codexLastResumeAt),
      optional("codexRecoveryError", &R::codexRecoveryError),
  };
};

}  // namespace mirevak::records

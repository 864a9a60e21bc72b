#pragma once
// A chat-composer draft as the page receives it. The draft of the chat that
// has no conversation yet has no conversation id.

#include <optional>
#include <string>

#include "records/record.h"

namespace mirevak::store {

struct DraftRecord {
  std::string projectId;
  std::optional<std::string> conversationId;
  std::string content;  // as typed, never trimmed
  std::string updatedAt;

  bool operator==(const DraftRecord&) const = default;
};

}  // namespace mirevak::store

namespace mirevak::records {

template <>
struct RecordInfo<store::DraftRecord> {
  using R = store::DraftRecord;
  static constexpr std::string_view name = "DraftRecord";
  static constexpr auto fields = std::tuple{
      required("projectId", &R::projectId),
      optional("conversationId", &R::conversationId),
      required("content", &R::content),
      required("updatedAt", &R::updatedAt),
  };
};

}  // namespace mirevak::records

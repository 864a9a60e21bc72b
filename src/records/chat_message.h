#pragma once
// One chat message in the single form the program passes messages around:
// a row of the messages table, an element of a turn's transcript, an
// element of a page of messages.

#include <string>

#include "records/record.h"

namespace mirevak::records {

struct ProjectionMessage {
  std::string id;
  std::string conversationId;
  std::string role;
  std::string content;
  std::string metadataJson;  // the metadata document kept as text, "{}" when there is none
  std::string createdAt;     // RFC 3339

  bool operator==(const ProjectionMessage&) const = default;
};

template <>
struct RecordInfo<ProjectionMessage> {
  static constexpr std::string_view name = "ProjectionMessage";
  static constexpr auto fields = std::tuple{
      required("id", &ProjectionMessage::id),
      required("conversationId", &ProjectionMessage::conversationId),
      required("role", &ProjectionMessage::role),
      required("content", &ProjectionMessage::content),
      required("metadataJson", &ProjectionMessage::metadataJson),
      required("createdAt", &ProjectionMessage::createdAt),
  };
};

}  // namespace mirevak::records

#pragma once
// One message of the Codex child (a notification or a server request), or a
// synthetic event of the agent client, as the page and the turn supervisor
// see it. The agent client writes it; the turn supervisor records it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "records/record.h"

namespace mirevak::records {

struct CodexAppServerEvent {
  std::string method;
  Json params = Json::object();  // {} when the message had none
  Json requestId;                // the server request's id as sent; null for a notification
  std::int64_t receivedAt = 0;   // Unix milliseconds
  std::optional<std::string> conversationId;

  bool operator==(const CodexAppServerEvent&) const = default;
};

template <>
struct RecordInfo<CodexAppServerEvent> {
  using T = CodexAppServerEvent;
  static constexpr std::string_view name = "CodexAppServerEvent";
  static constexpr auto fields = std::tuple{
      required("method", &T::method),
      required("params", &T::params),
      required("requestId", &T::requestId),
      required("receivedAt", &T::receivedAt),
      optional("conversationId", &T::conversationId),
  };
};

}  // namespace mirevak::records

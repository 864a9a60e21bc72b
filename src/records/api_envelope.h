#pragma once
// The body of every member-service response: a result code, a message and a
// payload. Only read; whether `code` means success is decided by its users.

#include <optional>
#include <string>
#include <string_view>

#include "records/record.h"

namespace mirevak::records {

struct ApiEnvelope {
  std::optional<Json> code;  // kept as sent: the integer 200 and the text "200" both occur
  std::optional<std::string> msg;
  std::optional<Json> data;  // whole, member order kept
};

template <>
struct RecordInfo<ApiEnvelope> {
  using T = ApiEnvelope;
  static constexpr std::string_view name = "ApiEnvelope";
  static constexpr auto fields = std::tuple{
      optional("code", &T::code),
      optional("msg", &T::msg),
      optional("data", &T::data),
  };
};

}  // namespace mirevak::records

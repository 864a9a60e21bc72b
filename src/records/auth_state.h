#pragma once
// The saved login of the member service ("mirevak_auth.json"), also the
// answer of a session refresh.

#include <optional>
#include <string>

#include "records/record.h"

namespace mirevak::records {

struct MirevakAuthState {
  std::optional<std::string> token;
  std::optional<Json> userInfo;  // the member's data as the service returned it, member order kept

  bool operator==(const MirevakAuthState&) const = default;
};

// Both members are always written, null when none.
template <>
struct RecordInfo<MirevakAuthState> {
  static constexpr std::string_view name = "MirevakAuthState";
  static constexpr auto fields = std::tuple{
      optional("token", &MirevakAuthState::token),
      optional("userInfo", &MirevakAuthState::userInfo),
  };
};

}  // namespace mirevak::records

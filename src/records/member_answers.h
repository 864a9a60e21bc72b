#pragma once
// What the member-service client answers the page: a successful login and
// one model of the gateway's catalog.

#include <cstdint>
#include <optional>
#include <string>

#include "records/record.h"

namespace mirevak::records {

struct LoginResult {
  std::string token;  // trimmed
  Json userInfo;      // the member's data in its public form: no API key, ids as text
  std::optional<std::uint64_t> memberId;
  std::optional<std::uint64_t> expiresIn;
};

template <>
struct RecordInfo<LoginResult> {
  using T = LoginResult;
  static constexpr std::string_view name = "LoginResult";
  static constexpr auto fields = std::tuple{
      required("token", &T::token),
      required("userInfo", &T::userInfo),
      optional("memberId", &T::memberId),
      optional("expiresIn", &T::expiresIn),
  };
};

struct GatewayModel {
  std::string id;
  std::optional<std::string> displayName;  // none when it would repeat the id or the model name
  std::string provider;                    // always "mirevak-gateway"
  std::string baseUrl;                     // the gateway's API base at the time of the fetch
  std::string modelName;                   // the name to request the model by

  bool operator==(const GatewayModel&) const = default;
};

template <>
struct RecordInfo<GatewayModel> {
  using T = GatewayModel;
  static constexpr std::string_view name = "GatewayModel";
  static constexpr auto fields = std::tuple{
      required("id", &T::id),           optional("displayName", &T::displayName), required("provider", &T::provider),
      required("baseUrl", &T::baseUrl), required("modelName", &T::modelName),
  };
};

}  // namespace mirevak::records

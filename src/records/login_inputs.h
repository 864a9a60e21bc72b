#pragma once
// Login and registration inputs from the page (argument `payload`). The
// readers do not trim; the commands judge blank texts. Only the phone
// registration is written: it is the body sent to the member service, with
// its absent optional members left out rather than written as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/record.h"

namespace mirevak::records {

struct MirevakPasswordLoginRequest {
  std::optional<std::string> username;
  std::optional<std::string> email;
  std::string password;
};

struct MirevakPhoneLoginRequest {
  std::string phone;
  std::string smsCode;
};

struct MirevakPhoneRegisterRequest {
  std::string subjectType;
  std::string username;
  std::string phone;
  std::string smsCode;
  std::string password;
  std::optional<std::string> nickname;
  std::optional<std::string> organizationName;
  std::optional<std::uint32_t> teamSize;
};

template <>
struct RecordInfo<MirevakPasswordLoginRequest> {
  using T = MirevakPasswordLoginRequest;
  static constexpr std::string_view name = "MirevakPasswordLoginRequest";
  static constexpr auto fields = std::tuple{
      optional("username", &T::username),
      optional("email", &T::email),
      required("password", &T::password),
  };
};

template <>
struct RecordInfo<MirevakPhoneLoginRequest> {
  using T = MirevakPhoneLoginRequest;
  static constexpr std::string_view name = "MirevakPhoneLoginRequest";
  static constexpr auto fields = std::tuple{required("phone", &T::phone), required("smsCode", &T::smsCode)};
};

template <>
struct RecordInfo<MirevakPhoneRegisterRequest> {
  using T = MirevakPhoneRegisterRequest;
  static constexpr std::string_view name = "MirevakPhoneRegisterRequest";
  static constexpr auto fields = std::tuple{
      required("subjectType", &T::subjectType),
      required("username", &T::username),
      required("phone", &T::phone),
      required("smsCode", &T::smsCode),
      required("password", &T::password),
      optional("nickname", &T::nickname).omit_when_empty(),
      optional("organizationName", &T::organizationName).omit_when_empty(),
      optional("teamSize", &T::teamSize).omit_when_empty(),
  };
};

}  // namespace mirevak::records

/*
 * Builds a JSON body for each command and posts it through one helper, which passes no token and
 * reduces the service's envelope to a bare Status.
 */
#include "member/registration_commands.h"

#include "member/member_request.h"

namespace mirevak::member {

namespace {

// Success is all that counts; whatever data the envelope holds is dropped.
Status post_without_login(std::string_view path, const Json& body) {
  // MV_TRY matters for its early return: a network failure or a refusal by the service becomes the
  // caller's error.
  MV_TRY(mirevak_request("POST", path, body, std::nullopt));
  return {};
}

}  // namespace

Status send_login_sms_code(const std::string& phone) {
  return post_without_login("/member/auth/login/sms-code", Json{{"phone", phone}});
}

Status send_register_sms_code(const std::string& phone) {
  return post_without_login("/member/auth/register/sms-code", Json{{"phone", phone}});
}

Status register_phone(const records::MirevakPhoneRegisterRequest& input) {
  return post_without_login("/member/auth/register/phone", records::to_json(input));
}

// The service's key is "appUrl", spelled differently from the parameter.
Status register_email(const std::string& email, const std::string& password, const std::string& app_url) {
  return post_without_login("/member/auth/register/email",
                            Json{{"email", email}, {"password", password}, {"appUrl", app_url}});
}

}  // namespace mirevak::member

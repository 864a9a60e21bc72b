#pragma once
// SMS codes and new member accounts. The page's input is forwarded as it
// is: nothing is trimmed or checked here, no login is sent, and the saved
// login is not touched. Blocking: run on the blocking pool.

#include <string>

#include "base/error.h"
#include "records/login_inputs.h"

namespace mirevak::member {

Status send_login_sms_code(const std::string& phone);
Status send_register_sms_code(const std::string& phone);
Status register_phone(const records::MirevakPhoneRegisterRequest& input);
Status register_email(const std::string& email, const std::string& password, const std::string& app_url);

}  // namespace mirevak::member

#pragma once
// Signing in to the member service, keeping the saved login current and
// signing out. Bodies of the page's session commands; blocking (they read
// the login file and send requests), so they run on the blocking pool.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "records/auth_state.h"
#include "records/login_inputs.h"
#include "records/member_answers.h"

namespace mirevak::member {

// What the session commands change besides the login file.
struct SessionPorts {
  std::filesystem::path config_dir;
  std::function<void()> stop_notification_stream;
  // The crash reporter's user name; none clears it.
  std::function<void(std::optional<std::string>)> set_crash_user;
};

// User name or e-mail address and password, all trimmed:
// "用户名或邮箱不能为空", "密码不能为空" (both InvalidInput), then the
// request's and the login answer's failures.
Result<records::LoginResult> auth_login(const SessionPorts& ports, const records::MirevakPasswordLoginRequest& input);
// Phone number and SMS code, sent as received.
Result<records::LoginResult> auth_login_phone(const SessionPorts& ports,
                                              const records::MirevakPhoneLoginRequest& input);

// Checks the saved login against the service and refreshes the member
// data. Without a usable token, or when the service no longer accepts it,
// the login is removed and the empty state answered; when the service
// cannot be asked, the saved state is answered unchanged. A refresh that
// finishes after a logout or a new login writes nothing and answers what is
// saved by then.
Result<records::MirevakAuthState> auth_refresh_session(const SessionPorts& ports);

// Removes the saved login (no login is no error) and clears the crash
// reporter's user, then stops the notification stream; when the file cannot
// be removed the stream is left running.
Status auth_logout(const SessionPorts& ports);

}  // namespace mirevak::member

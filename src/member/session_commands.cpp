#include "member/session_commands.h"

#include "base/text.h"
#include "member/auth_state.h"
#include "member/log.h"
#include "member/member_refusals.h"
#include "member/member_request.h"

namespace mirevak::member {

namespace {

Result<records::LoginResult> finish_login(const SessionPorts& ports, std::string_view path, const Json& body) {
  auto envelope = MV_TRY(mirevak_request("POST", path, body, std::nullopt));
  auto data = MV_TRY(envelope_data(std::move(envelope), kLoginNoDataText));
  auto result = MV_TRY(apply_login_response(ports.config_dir, data));
  ports.set_crash_user(auth_display_name(result.userInfo));
  return result;
}

// The answer of a refresh, with the crash reporter's user named after it.
// Called with the auth lock held: a logout or login that saves after the
// lock is released must not be followed by this older name.
records::MirevakAuthState answer_state(const SessionPorts& ports, records::MirevakAuthState state) {
  auto shown = public_auth_state(std::move(state));
  ports.set_crash_user(shown.userInfo ? auth_display_name(*shown.userInfo) : std::nullopt);
  return shown;
}

// Removes the login the refresh started from, unless a new login replaced
// it meanwhile; answers what is saved afterwards.
Result<records::MirevakAuthState> logout_if_unchanged(const SessionPorts& ports,
                                                      const std::optional<std::string>& started_with) {
  records::MirevakAuthState answer;
  {
    auto lock = auth_state_lock();
    auto current = MV_TRY(load_auth_state(ports.config_dir));
    if (current.token && current.token != started_with) return answer_state(ports, std::move(current));
    MV_TRY(remove_auth_state(ports.config_dir));
    answer = answer_state(ports, {});
  }
  ports.stop_notification_stream();
  return answer;
}

}  // namespace

Result<records::LoginResult> auth_login(const SessionPorts& ports, const records::MirevakPasswordLoginRequest& input) {
  auto trimmed = [](const std::optional<std::string>& text) -> std::optional<std::string> {
    if (!text) return std::nullopt;
    std::string_view t = base::trim_unicode(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
  };
  const auto username = trimmed(input.username);
  const auto email = trimmed(input.email);
  if (!username && !email) return fail(AppError::invalid_input(std::string(kUserOrEmailEmptyText)));
  const std::string password(base::trim_unicode(input.password));
  if (password.empty()) return fail(AppError::invalid_input(std::string(kPasswordEmptyText)));

  Json body = Json::object();
  if (username) body["username"] = *username;
  if (email) body["email"] = *email;
  body["password"] = password;
  return finish_login(ports, "/member/auth/login", body);
}

Result<records::LoginResult> auth_login_phone(const SessionPorts& ports,
                                              const records::MirevakPhoneLoginRequest& input) {
  return finish_login(ports, "/member/auth/login/phone", Json{{"phone", input.phone}, {"smsCode", input.smsCode}});
}

Result<records::MirevakAuthState> auth_refresh_session(const SessionPorts& ports) {
  auto saved = MV_TRY(load_auth_state(ports.config_dir));
  const auto token = usable_token(saved);
  if (!token) return logout_if_unchanged(ports, saved.token);

  auto profile = mirevak_request("GET", "/member/center/profile", std::nullopt, *token);
  if (!profile) {
    if (is_auth_expired_error(profile.error())) return logout_if_unchanged(ports, saved.token);
    member_log()->warn("Failed to refresh Mirevak auth session: {}", profile.error().display());
    // What is saved by now: a logout meanwhile stands.
    auto lock = auth_state_lock();
    return answer_state(ports, MV_TRY(load_auth_state(ports.config_dir)));
  }
  const Json fresh = profile->data.value_or(Json(nullptr));

  auto lock = auth_state_lock();
  auto current = MV_TRY(load_auth_state(ports.config_dir));
  // Logged out or signed in anew while the profile was on its way: that
  // outcome stands.
  if (current.token != saved.token) return answer_state(ports, std::move(current));
  records::MirevakAuthState updated{*token, merge_user_info(current.userInfo, fresh)};
  MV_TRY(save_auth_state(ports.config_dir, updated));
  return answer_state(ports, std::move(updated));
}

Status auth_logout(const SessionPorts& ports) {
  {
    auto lock = auth_state_lock();
    MV_TRY(remove_auth_state(ports.config_dir));
    ports.set_crash_user(std::nullopt);
  }
  ports.stop_notification_stream();
  return {};
}

}  // namespace mirevak::member

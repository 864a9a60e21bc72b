#include "member/auth_state.h"

#include <sodium.h>

#include <chrono>
#include <system_error>

#include "base/fs.h"
#include "base/text.h"
#include "records/record.h"

namespace mirevak::member {

namespace fs = std::filesystem;

fs::path auth_state_path(const fs::path& config_dir) { return config_dir / kAuthStateFileName; }

Result<records::MirevakAuthState> load_auth_state(const fs::path& config_dir) {
  const fs::path path = auth_state_path(config_dir);
  std::error_code ec;
  if (!fs::exists(path, ec) || ec) return records::MirevakAuthState{};
  auto text = base::read_file(path);
  if (!text) return fail(std::move(text.error()));
  if (!base::is_valid_utf8(*text)) return fail(AppError::io(path.string(), "stream did not contain valid UTF-8"));
  auto state = records::from_text<records::MirevakAuthState>(*text);
  if (!state) return fail(json_error_at(path.string(), state.error().text()));
  if (auto checked = check_auth_state_region(*state); !checked) return fail(std::move(checked.error()));
  return std::move(*state);
}

Status check_auth_state_region(const records::MirevakAuthState& state) {
  if (state.userInfo) {
    auto region = login_region(*state.userInfo);
    if (!region) return fail(AppError::message("登录状态缺少有效区域，请重新登录"));
    if (*region != kReleaseRegion) {
      return fail(AppError::message("登录状态区域 " + *region + " 与当前发行区域 " + kReleaseRegion +
                                    " 不一致，请重新登录"));
    }
    return {};
  }
  if (state.token) return fail(AppError::message("登录状态缺少用户区域信息，请重新登录"));
  return {};
}

Result<std::string> login_region(const Json& value) {
  if (value.is_object()) {
    auto it = value.find("region");
    if (it != value.end() && it->is_string()) {
      const std::string_view region = base::trim_unicode(it->get_ref<const std::string&>());
      if (region == "CN" || region == "EN") return std::string(region);
    }
  }
  return fail(AppError::message("登录失败：响应中缺少有效 region"));
}

Result<std::string> require_login(const fs::path& config_dir) {
  auto state = load_auth_state(config_dir);
  if (!state) return fail(std::move(state.error()));
  if (!state->token || base::is_blank(*state->token)) return fail(AppError::message("当前未登录，请先登录"));
  return *state->token;
}

namespace {

// An "exp" member as whole seconds: a non-negative integer, or a string of
// decimal digits with an optional leading "+"; none for anything else.
std::optional<std::uint64_t> expiry_seconds(const Json& exp) {
  if (exp.is_number_unsigned()) return exp.get<std::uint64_t>();
  if (exp.is_number_integer()) {
    auto value = exp.get<std::int64_t>();
    if (value >= 0) return static_cast<std::uint64_t>(value);
    return std::nullopt;
  }
  if (!exp.is_string()) return std::nullopt;
  std::string_view digits = exp.get_ref<const std::string&>();
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

bool token_not_expired(std::string_view token, std::uint64_t now_seconds) {
  const std::string trimmed(base::trim_unicode(token));
  if (trimmed.empty()) return false;
  const auto first = trimmed.find('.');
  if (first == std::string::npos) return false;
  const auto second = trimmed.find('.', first + 1);
  if (second == std::string::npos || trimmed.find('.', second + 1) != std::string::npos) return false;

  const std::string payload = trimmed.substr(first + 1, second - first - 1);
  std::string bytes(payload.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), payload.data(), payload.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != payload.data() + payload.size()) {
    return true;
  }
  bytes.resize(length);
  auto claims = json::parse(bytes);
  if (!claims || !claims->is_object()) return true;
  auto exp = claims->find("exp");
  if (exp == claims->end()) return true;
  auto seconds = expiry_seconds(*exp);
  if (!seconds) return true;
  return *seconds > now_seconds;
}

bool token_not_expired(std::string_view token) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return token_not_expired(token, seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds));
}

std::optional<std::string> auth_display_name(const Json& user_info) {
  if (!user_info.is_object()) return std::nullopt;
  for (const char* key : {"username", "userName", "nickname", "nickName"}) {
    auto it = user_info.find(key);
    if (it == user_info.end() || !it->is_string()) continue;
    std::string name(base::trim_unicode(it->get_ref<const std::string&>()));
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

}  // namespace mirevak::member

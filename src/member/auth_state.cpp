/*
 * Keeps the member login in one state file under the config directory and answers questions about
 * it. Loading and saving both pass the region check, so a login of another region is neither
 * accepted from disk nor written to it. The token and key getters load the file afresh on each
 * call. The public forms drop the API key and turn ids into text, while the file keeps the full
 * user data.
 */
#include "member/auth_state.h"

#include <fmt/format.h>

#include <sodium.h>

#include <chrono>
#include <system_error>

#include "base/fs.h"
#include "base/text.h"
#include "member/member_refusals.h"
#include "records/record.h"

namespace mirevak::member {

namespace fs = std::filesystem;

fs::path auth_state_path(const fs::path& config_dir) { return config_dir / kAuthStateFileName; }

Result<records::MirevakAuthState> load_auth_state(const fs::path& config_dir) {
  const fs::path path = auth_state_path(config_dir);
  std::error_code ec;
  // No file means signed out, not an error: the caller gets an empty state. A failed lookup ends
  // the same way.
  if (!fs::exists(path, ec) || ec) return records::MirevakAuthState{};
  auto text = MV_TRY(base::read_state_file(path));
  // Tested before parsing, so bad bytes are reported as an encoding error with the path and not as
  // a JSON error.
  if (!base::is_valid_utf8(text)) return fail(AppError::io(path.string(), "stream did not contain valid UTF-8"));
  auto state = records::from_text<records::MirevakAuthState>(text);
  if (!state) return fail(json_error_at(path.string(), state.error().text()));
  MV_TRY(check_auth_state_region(*state));
  return std::move(*state);
}

Status save_auth_state(const fs::path& config_dir, const records::MirevakAuthState& state) {
  // Checked before the write, so a refused state leaves the file on disk as it was.
  MV_TRY(check_auth_state_region(state));
  base::AtomicWriteOptions options;
  options.create_parents = true;
  return base::atomic_write(auth_state_path(config_dir), records::to_pretty(state), options);
}

// One mutex for the whole process, held for as long as the returned object lives. Load, save and
// remove do not take it themselves, so a caller that reads, changes and saves must hold it across
// all three steps. It is not recursive: calling apply_login_response while holding it would
// deadlock.
std::unique_lock<std::mutex> auth_state_lock() {
  static std::mutex mutex;
  return std::unique_lock<std::mutex>(mutex);
}

Status remove_auth_state(const fs::path& config_dir) {
  const fs::path path = auth_state_path(config_dir);
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as present
  // and is removed. A missing file is a success.
  if (!fs::exists(fs::symlink_status(path, ec))) return {};
  fs::remove(path, ec);
  if (ec) return fail(io_error_at(path.string(), ec));
  return {};
}

namespace {

// A member of `data` as a non-negative integer; the fallback key only when
// the first one is absent.
std::optional<std::uint64_t> count_member(const Json& data, const char* key, const char* fallback) {
  auto it = data.find(key);
  // Presence decides, not type: {"memberId": "7", "member_id": 7} gives none, because the first
  // key exists but is not a number.
  if (it == data.end()) it = data.find(fallback);
  if (it == data.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

// Region and token are both checked before anything is written, so a refused login leaves the
// earlier one in place. If the save fails, the caller gets the error and no result.
Result<records::LoginResult> apply_login_response(const fs::path& config_dir, const Json& data) {
  auto region = login_region(data);
  if (!region) return fail(AppError::message(std::string(kLoginNoRegionText)));
  if (*region != kReleaseRegion)
    return fail(AppError::message(fmt::format(kLoginRegionMismatchText, *region, kReleaseRegion)));

  auto token_member = data.find("token");
  std::string token;
  if (token_member != data.end() && token_member->is_string())
    token = std::string(base::trim_unicode(token_member->get_ref<const std::string&>()));
  if (token.empty()) return fail(AppError::message(std::string(kLoginNoTokenText)));

  records::LoginResult result;
  result.token = token;
  result.memberId = count_member(data, "memberId", "member_id");
  result.expiresIn = count_member(data, "expiresIn", "expires_in");
  // The caller gets the public form; the file below gets `data` whole, because stored_api_key
  // later reads the key from it.
  result.userInfo = public_user_info(data);
  {
    auto lock = auth_state_lock();
    MV_TRY(save_auth_state(config_dir, records::MirevakAuthState{token, data}));
  }
  return result;
}

// Gives the trimmed token, or none when it is absent, blank, malformed or expired.
std::optional<std::string> usable_token(const records::MirevakAuthState& state) {
  if (!state.token) return std::nullopt;
  std::string token(base::trim_unicode(*state.token));
  if (token.empty() || !token_not_expired(token)) return std::nullopt;
  return token;
}

// An error means the file could not be read or was refused; an empty value means there is no
// usable login.
Result<std::optional<std::string>> valid_member_token(const fs::path& config_dir) {
  return usable_token(MV_TRY(load_auth_state(config_dir)));
}

Result<std::optional<std::string>> stored_api_key(const fs::path& config_dir) {
  auto state = MV_TRY(load_auth_state(config_dir));
  // The key is tied to the login: once the token expires, none is returned although the file still
  // holds it.
  if (!usable_token(state)) return std::nullopt;
  if (!state.userInfo || !state.userInfo->is_object()) return std::nullopt;
  auto key = state.userInfo->find("apiKey");
  if (key == state.userInfo->end()) key = state.userInfo->find("api_key");
  if (key == state.userInfo->end() || !key->is_string()) return std::nullopt;
  std::string trimmed(base::trim_unicode(key->get_ref<const std::string&>()));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Works on top-level members only. An id of 42 becomes "42"; a negative or non-integer one stays
// as it is, and a value that is not an object is returned unchanged.
Json public_user_info(Json value) {
  if (!value.is_object()) return value;
  for (const char* key : {"memberId", "member_id", "id", "userId", "user_id"}) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    if (it->is_number_unsigned()) {
      *it = std::to_string(it->get<std::uint64_t>());
    } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
      *it = std::to_string(it->get<std::int64_t>());
    }
  }
  json::swap_remove(value, "apiKey");
  json::swap_remove(value, "api_key");
  return value;
}

// Only userInfo is reduced; the token stays in the returned state.
records::MirevakAuthState public_auth_state(records::MirevakAuthState state) {
  if (state.userInfo) state.userInfo = public_user_info(std::move(*state.userInfo));
  return state;
}

// Fresh members win key by key: saved {a:1, b:2} with fresh {b:3} gives {a:1, b:3}. The merge is
// shallow, so a nested object is replaced whole. A null `fresh` keeps the saved data; another
// non-object replaces it entirely.
Json merge_user_info(const std::optional<Json>& saved, const Json& fresh) {
  Json merged = (saved && saved->is_object()) ? *saved : Json::object();
  if (fresh.is_null()) return merged;
  if (!fresh.is_object()) return fresh;
  for (const auto& [key, value] : fresh.items()) merged[key] = value;
  return merged;
}

// An empty state passes, as signed out. User data must name the release region, with or without a
// token; a token without user data is refused because its region is unknown.
Status check_auth_state_region(const records::MirevakAuthState& state) {
  if (state.userInfo) {
    auto region = login_region(*state.userInfo);
    if (!region) return fail(AppError::message(std::string(kSavedLoginNoRegionText)));
    if (*region != kReleaseRegion) {
      return fail(AppError::message(fmt::format(kSavedLoginRegionMismatchText, *region, kReleaseRegion)));
    }
    return {};
  }
  if (state.token) return fail(AppError::message(std::string(kSavedLoginNoUserRegionText)));
  return {};
}

Result<std::string> login_region(const Json& value) {
  if (value.is_object()) {
    auto it = value.find("region");
    if (it != value.end() && it->is_string()) {
      const std::string_view region = base::trim_unicode(it->get_ref<const std::string&>());
      // The match is exact after trimming: " EN " gives "EN", while "en" is refused.
      if (region == "CN" || region == "EN") return std::string(region);
    }
  }
  return fail(AppError::message(std::string(kLoginNoRegionText)));
}

// Looser than usable_token: expiry is not looked at, and the token is returned as stored,
// untrimmed.
Result<std::string> require_login(const fs::path& config_dir) {
  auto state = MV_TRY(load_auth_state(config_dir));
  if (!state.token || base::is_blank(*state.token)) return fail(AppError::message(std::string(kNotSignedInText)));
  return *state.token;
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
    // Tests for overflow before multiplying. With digit 5 the largest allowed prefix is
    // 1844674407370955161, which gives exactly UINT64_MAX; with digit 6 that prefix is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

// Reads the expiry from the token's middle part; the signature is not checked. A wrong shape
// counts as expired, but a payload or "exp" that cannot be read counts as not expired.
bool token_not_expired(std::string_view token, std::uint64_t now_seconds) {
  const std::string trimmed(base::trim_unicode(token));
  if (trimmed.empty()) return false;
  const auto first = trimmed.find('.');
  if (first == std::string::npos) return false;
  const auto second = trimmed.find('.', first + 1);
  // Exactly two dots are required: "a.b.c" goes on, "a.b" and "a.b.c.d" do not.
  if (second == std::string::npos || trimmed.find('.', second + 1) != std::string::npos) return false;

  const std::string payload = trimmed.substr(first + 1, second - first - 1);
  // Four base64 characters decode to at most three bytes, so the payload's own length is always
  // room enough; the buffer is cut to the decoded length afterwards.
  std::string bytes(payload.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at a foreign character without failing, so `end` must
  // also be compared with the payload's end.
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
  // The expiry second itself is already too late: exp 1000 holds at 999 and not at 1000.
  return *seconds > now_seconds;
}

bool token_not_expired(std::string_view token) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock set before 1970 counts as 0; cast directly, the negative value would wrap to a huge
  // time and expire nearly every token.
  return token_not_expired(token, seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds));
}

// The first name that is not blank wins, in the order listed: {"username": " ", "nickname": " x1
// "} gives "x1".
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

#pragma once
// The saved login of the member service: "mirevak_auth.json" in the
// configuration directory. Every call reads the file afresh.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "records/auth_state.h"

namespace mirevak::member {

inline constexpr const char* kAuthStateFileName = "mirevak_auth.json";
// The region this build is released for; a saved login of another region is
// not used.
inline constexpr const char* kReleaseRegion = "CN";

std::filesystem::path auth_state_path(const std::filesystem::path& config_dir);

// The saved state; the empty state (both members absent) when no file is
// there. Fails with Io (the file cannot be read or is not UTF-8), Json (not
// a valid record) or the region texts of check_auth_state_region.
Result<records::MirevakAuthState> load_auth_state(const std::filesystem::path& config_dir);

// A saved member's data must name the release region; a token without
// member data is refused.
Status check_auth_state_region(const records::MirevakAuthState& state);

// The trimmed "region" member of an object when it is "CN" or "EN", else
// "登录失败：响应中缺少有效 region".
Result<std::string> login_region(const Json& value);

// The saved token exactly as stored, or "当前未登录，请先登录" when there is
// no state or the token is blank. Load failures are passed on. The expiry is
// not checked.
Result<std::string> require_login(const std::filesystem::path& config_dir);

// Whether a token may still be used. Only a token that is not three
// dot-separated parts, or whose readable "exp" (Unix seconds) is not after
// `now_seconds`, counts as expired; an expiry that cannot be read counts as
// valid. The signature is not checked.
bool token_not_expired(std::string_view token, std::uint64_t now_seconds);
bool token_not_expired(std::string_view token);

// The member's name for display: the first of "username", "userName",
// "nickname", "nickName" that is a non-blank string, trimmed.
std::optional<std::string> auth_display_name(const Json& user_info);

}  // namespace mirevak::member

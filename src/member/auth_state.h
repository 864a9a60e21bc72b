#pragma once
// The saved login of the member service: "mirevak_auth.json" in the
// configuration directory. Every call reads the file afresh.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "records/auth_state.h"
#include "records/member_answers.h"

namespace mirevak::member {

inline constexpr const char* kAuthStateFileName = "mirevak_auth.json";
// The region this build is released for; a saved login of another region is
// not used.
inline constexpr const char* kReleaseRegion = "CN";

std::filesystem::path auth_state_path(const std::filesystem::path& config_dir);

// The saved state; the empty state (both members absent) when no file is
// there. Fails with Io (the file cannot be read or is not UTF-8), JsonParse (not
// a valid record) or the region texts of check_auth_state_region.
Result<records::MirevakAuthState> load_auth_state(const std::filesystem::path& config_dir);

// Writes the state (after its region check) as indented JSON, atomically
// and readable by the user only; the configuration directory is created
// when missing. Callers that read, change and write hold auth_state_lock().
Status save_auth_state(const std::filesystem::path& config_dir, const records::MirevakAuthState& state);

// The one lock around every read-change-write and removal of the saved
// login within this process, so that a refresh finishing late can never
// write a login back after a logout.
std::unique_lock<std::mutex> auth_state_lock();

// Removes the saved login; no file is no error. The caller holds
// auth_state_lock().
Status remove_auth_state(const std::filesystem::path& config_dir);

// Takes over the data of a successful login answer: checks its region
// ("登录失败：响应中缺少有效 region", "登录账号区域 {} 与当前发行区域 {} 不一致")
// and token ("登录失败：未获取到 token"), saves {token, data} and answers the
// login for the page.
Result<records::LoginResult> apply_login_response(const std::filesystem::path& config_dir, const Json& data);

// A state's token, trimmed, while it is not blank and not expired.
std::optional<std::string> usable_token(const records::MirevakAuthState& state);

// The saved token, trimmed, while it is not blank and not expired; none
// otherwise. Fails only when the saved state cannot be loaded. What an agent
// child or a workflow script gets as the member's token.
Result<std::optional<std::string>> valid_member_token(const std::filesystem::path& config_dir);

// The member's API key ("apiKey", else "api_key", of the saved member data,
// trimmed) while valid_member_token has a token; none when there is no such
// non-blank string. Fails only when the saved state cannot be loaded. The
// model gateway's bearer key, also handed to agent children.
Result<std::optional<std::string>> stored_api_key(const std::filesystem::path& config_dir);

// The member data as the page may see it: the non-negative integer ids
// ("memberId", "member_id", "id", "userId", "user_id") as decimal text in
// their places, and the API key ("apiKey", "api_key") removed. Other values
// are answered unchanged.
Json public_user_info(Json value);
records::MirevakAuthState public_auth_state(records::MirevakAuthState state);

// The member data after a profile refresh: fresh object members laid over
// the saved object (kept places, new ones appended); a fresh null keeps the
// saved object; any other fresh value replaces it.
Json merge_user_info(const std::optional<Json>& saved, const Json& fresh);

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

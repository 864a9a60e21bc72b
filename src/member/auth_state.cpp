#include "member/auth_state.h"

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

}  // namespace mirevak::member

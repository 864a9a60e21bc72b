#pragma once
// The model gateway's catalog: the models the agent and scheduled tasks can
// use with the member's API key, each with what is needed to offer it and
// to configure the agent for it.
//
// Blocking: call it from the blocking pool.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "records/member_answers.h"

namespace mirevak::member {

inline constexpr const char* kGatewayProvider = "mirevak-gateway";

// Fetches the catalog from gateway_models_url() with the saved API key
// ("当前未登录，请先登录" without one; nothing is sent then) and reads it.
// Fails with the network texts, "读取模型列表失败: {}", "HTTP {}: {}",
// "解析模型列表失败: {}; body={}" or the texts of parse_gateway_models.
Result<std::vector<records::GatewayModel>> fetch_gateway_models(const std::filesystem::path& config_dir);

// The entries of a catalog answer: its "data", else its "models", else the
// answer itself must be an array ("模型列表响应格式无效"); entries without a
// model name are skipped, and none left is "模型列表为空".
Result<std::vector<records::GatewayModel>> parse_gateway_models(const Json& answer, std::string_view api_base_url);

// The first of `keys` whose member is a string with non-blank text, trimmed.
std::optional<std::string> first_string_field(const Json& object, std::initializer_list<std::string_view> keys);

}  // namespace mirevak::member

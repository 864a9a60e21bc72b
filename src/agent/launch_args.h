#pragma once
// The Codex child's command line: the app-server arguments every child
// gets, and the model-provider overrides of a custom model choice.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/turn_inputs.h"

namespace mirevak::agent {

using records::CodexSelectedModelConfig;

inline constexpr std::string_view kReleaseRegion = "CN";
inline constexpr std::string_view kModelApiKeyEnv = "MIREVAK_CODEX_MODEL_API_KEY";

// Ark's API hosts: its Shanghai and Beijing regions, and the general host.
inline constexpr std::string_view kArkShanghaiHost = "ark.cn-shanghai.volces.com";
inline constexpr std::string_view kArkBeijingHost = "ark.cn-beijing.volces.com";
inline constexpr std::string_view kArkGeneralHost = "ark.volces.com";

// The text as one JSON string literal (quotes and escapes).
std::string json_quote_string(std::string_view text);

std::string_view developer_instructions_template();
// The template trimmed, with the interface language and the region filled in.
std::string developer_instructions(bool english);

// "app-server", "--listen", "stdio://" and the six "-c" overrides.
std::vector<std::string> build_codex_app_server_args(bool english);

// Trims every member and drops trailing "/" of the base URL; a blank model
// name drops the whole choice, a blank display name becomes none.
std::optional<CodexSelectedModelConfig> normalize_model_config(const std::optional<CodexSelectedModelConfig>& config);

// {"provider","displayName","modelName","baseUrl"} as compact JSON; never
// the API key. None without a choice.
std::optional<std::string> codex_model_metadata(const std::optional<CodexSelectedModelConfig>& config);

bool is_gateway_model_provider(const CodexSelectedModelConfig& config);
bool is_ark_model_provider(const CodexSelectedModelConfig& config);
// Trailing "/" removed, then a final "/v1" for the gateway or "/responses"
// for Ark.
std::string normalize_model_base_url(const CodexSelectedModelConfig& config);

// The "-c" overrides that wire a custom model as the provider
// "mirevak_selected_model". `base_url_override` (the local Ark proxy) takes
// the place of the configured base URL.
std::vector<std::string> prepare_codex_launch(const CodexSelectedModelConfig& config,
                                              const std::optional<std::string>& base_url_override = std::nullopt);

// The message of a failed spawn.
std::string codex_executable_missing_error(bool not_found, std::string_view error_text, std::string_view executable,
                                           const std::optional<std::string>& bootstrap_error);

}  // namespace mirevak::agent

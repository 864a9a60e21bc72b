/*
 * Works out the arguments and credentials a child needs for the chosen model. The order in
 * model_launch matters: a missing key is filled in before prepare_codex_launch and
 * codex_child_credentials see the choice, and the Ark proxy is started before the arguments that
 * carry its URL are built.
 */
#include "agent/model_launch.h"

#include "agent/agent_client.h"
#include "agent/launch_args.h"
#include "agent/log.h"
#include "base/text.h"

namespace mirevak::agent {

Result<std::optional<std::string>> read_member_api_key(const AgentEnvironment& env) {
  // No key reader counts as success without a key; only a reader that fails gives an error.
  if (!env.login.stored_api_key) return std::optional<std::string>();
  auto key = env.login.stored_api_key();
  if (!key) return fail(AppError::message(key.error().display()));
  return std::move(*key);
}

std::optional<records::CodexSelectedModelConfig> model_config_of_binding(const std::optional<std::string>& model_json) {
  // Blank or unreadable stored text means no choice, not an error.
  if (!model_json || base::is_blank(*model_json)) return std::nullopt;
  auto config = records::model_config_from_stored_text(*model_json);
  if (!config) return std::nullopt;
  return normalize_model_config(*config);
}

ModelLaunch AgentClient::model_launch(std::optional<records::CodexSelectedModelConfig> config,
                                      const std::optional<fs::path>& node_dir,
                                      const std::optional<std::string>& member_api_key) {
  const auto& env = environment_;
  // A choice queued or stored without its key (keys are never kept in the
  // store) takes the key saved with the user's own model.
  if (config && config->apiKey.empty() && !is_gateway_model_provider(*config) && env.custom_model_api_key) {
    if (auto key = env.custom_model_api_key(*config)) config->apiKey = std::move(*key);
  }
  // A token that is missing or cannot be read is only logged; the launch goes on without it.
  std::optional<std::string> member_token;
  if (env.login.valid_member_token) {
    auto token = env.login.valid_member_token();
    if (!token) {
      agent_log()->warn("Failed to read Mirevak auth token for codex child process: {}", token.error().display());
    } else if (!*token) {
      agent_log()->warn("No valid Mirevak member token found for codex child process");
    } else {
      member_token = std::move(*token);
    }
  }
  ModelLaunch launch;
  if (config) {
    std::optional<std::string> proxy_url;
    // If this yields no URL, prepare_codex_launch falls back on the configured one.
    if (is_ark_model_provider(*config)) proxy_url = ark_proxy_.start(*config, node_dir);
    launch.args = prepare_codex_launch(*config, proxy_url);
  }
  launch.credentials = codex_child_credentials(config, member_api_key, member_token);
  return launch;
}

}  // namespace mirevak::agent

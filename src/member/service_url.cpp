/*
 * Chooses service addresses from environment variables and built-in defaults. The public getters
 * differ just in the names and defaults they give to resolve_service_url, which reads no
 * environment itself and so works on plain values. The local-development switch is common to them,
 * while an override moves only its own address.
 */
#include "member/service_url.h"

#include <cstdlib>

#include "base/text.h"

namespace mirevak::member {

namespace {

// A variable's value; unset or not valid UTF-8 counts as absent.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !base::is_valid_utf8(value)) return std::nullopt;
  // Copied because the memory behind getenv belongs to the environment and a later setenv may
  // change it.
  return std::string(value);
}

}  // namespace

std::string resolve_service_url(const std::optional<std::string>& override_value,
                                const std::optional<std::string>& local_dev_switch, std::string_view local_default,
                                std::string_view production_default) {
  if (override_value) {
    std::string_view trimmed = base::trim_unicode(*override_value);
    // A blank override counts as none, so the switch below still decides.
    if (!trimmed.empty()) {
      while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
      return std::string(trimmed);
    }
  }
  if (local_dev_switch) {
    const std::string value = base::ascii_lowercase(base::trim_unicode(*local_dev_switch));
    // Other values, such as "0" or "off", leave the production default in force.
    if (value == "1" || value == "true" || value == "yes" || value == "on") return std::string(local_default);
  }
  return std::string(production_default);
}

std::string api_base_url() {
  return resolve_service_url(env_text("MIREVAK_API_BASE_URL"), env_text("MIREVAK_LOCAL_DEV"), kLocalDevApiBaseUrl,
                             kProductionApiBaseUrl);
}

std::string gateway_models_url() {
  return resolve_service_url(env_text("MIREVAK_GATEWAY_MODELS_URL"), env_text("MIREVAK_LOCAL_DEV"),
                             kLocalDevGatewayModelsUrl, kProductionGatewayModelsUrl);
}

std::string gateway_api_base_url() {
  return resolve_service_url(env_text("MIREVAK_GATEWAY_API_BASE_URL"), env_text("MIREVAK_LOCAL_DEV"),
                             kLocalDevGatewayApiBaseUrl, kProductionGatewayApiBaseUrl);
}

}  // namespace mirevak::member

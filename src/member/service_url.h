#pragma once
// Where the member service is: its base address from the environment.

#include <optional>
#include <string>
#include <string_view>

namespace mirevak::member {

// The base address used when nothing else is chosen, and the one of a local
// development service (MIREVAK_LOCAL_DEV).
inline constexpr const char* kProductionApiBaseUrl = "https://api.mirevak.com";
inline constexpr const char* kLocalDevApiBaseUrl = "http://127.0.0.1:8081";
// The model gateway's catalog and its API base, the same way.
inline constexpr const char* kProductionGatewayModelsUrl = "https://gateway.mirevak.com/api/models";
inline constexpr const char* kLocalDevGatewayModelsUrl = "http://127.0.0.1:8085/api/models";
inline constexpr const char* kProductionGatewayApiBaseUrl = "https://gateway.mirevak.com/api/v1";
inline constexpr const char* kLocalDevGatewayApiBaseUrl = "http://127.0.0.1:8085/api/v1";

// The override (trimmed, every trailing "/" removed) when it is not blank;
// else the local-development default when the switch, trimmed and in ASCII
// lower case, is "1", "true", "yes" or "on"; else the production default.
std::string resolve_service_url(const std::optional<std::string>& override_value,
                                const std::optional<std::string>& local_dev_switch, std::string_view local_default,
                                std::string_view production_default);

// The member service's base address without a trailing "/", from
// MIREVAK_API_BASE_URL and MIREVAK_LOCAL_DEV, read afresh on every call.
// Callers append a path that begins with "/".
std::string api_base_url();

// The gateway's model catalog (MIREVAK_GATEWAY_MODELS_URL) and API base
// (MIREVAK_GATEWAY_API_BASE_URL), with MIREVAK_LOCAL_DEV, read afresh.
std::string gateway_models_url();
std::string gateway_api_base_url();

}  // namespace mirevak::member

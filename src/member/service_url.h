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

}  // namespace mirevak::member

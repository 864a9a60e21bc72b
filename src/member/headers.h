#pragma once
// The request headers of the member service's callers.

#include <optional>
#include <string>
#include <string_view>

#include "base/http.h"

namespace mirevak::member {

// Sent as the user agent of every member-service request. It is the client
// protocol's name and version, not the application's version.
inline constexpr const char* kUserAgent = "MirevakVorn/1.0.1";
// The application's version, sent as Mirevak-Client-Version.
inline constexpr const char* kClientVersion = "1.3.4";

// The headers of member-service requests, in this order: Content-Type and
// Accept "application/json", User-Agent, Mirevak-Client-Version, and
// Authorization "Bearer <token, trimmed>" when the token is given and not
// blank. A token that cannot stand in a header is left out.
base::http::Headers default_headers(const std::optional<std::string>& token);

// The headers of the model gateway: as default_headers, with the member's
// API key as the bearer token (always attempted, even when blank).
base::http::Headers gateway_headers(std::string_view api_key);

// The headers of the error-log upload, in this order: Accept, User-Agent,
// Mirevak-Client-Version, and Authorization "Bearer <token, trimmed>" when
// the token is given and not blank. No Content-Type: the multipart body
// brings its own. A token that cannot stand in a header is left out.
base::http::Headers report_upload_headers(const std::optional<std::string>& token);

}  // namespace mirevak::member

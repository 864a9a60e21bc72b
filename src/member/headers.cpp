/*
 * Builds the header lists for member-service requests, the model gateway and the error-log upload.
 * Each public function starts from fixed headers and lets add_bearer append the credential last.
 */
#include "member/headers.h"

#include "base/text.h"

namespace mirevak::member {

namespace {

// Appends "Authorization: Bearer <trimmed>" unless the value cannot be a
// header value; a blank credential is left out only when asked to.
void add_bearer(base::http::Headers& headers, std::string_view credential, bool skip_blank) {
  const std::string_view trimmed = base::trim_unicode(credential);
  // Without skip_blank, a blank credential goes on as "Bearer " with nothing behind it, and only
  // the validity check below decides whether it is sent.
  if (skip_blank && trimmed.empty()) return;
  std::string value = "Bearer " + std::string(trimmed);
  // A rejected value is dropped without an error, so the caller gets a list that simply has no
  // Authorization.
  if (base::http::is_valid_header_value(value)) headers.push_back({"Authorization", std::move(value)});
}

base::http::Headers json_headers() {
  return {
      {"Content-Type", "application/json"},
      {"Accept", "application/json"},
      {"User-Agent", kUserAgent},
      {"Mirevak-Client-Version", kClientVersion},
  };
}

}  // namespace

base::http::Headers default_headers(const std::optional<std::string>& token) {
  auto headers = json_headers();
  if (token) add_bearer(headers, *token, true);
  return headers;
}

base::http::Headers gateway_headers(std::string_view api_key) {
  auto headers = json_headers();
  // Passing false is what sets the gateway apart from default_headers: a blank key is still tried.
  add_bearer(headers, api_key, false);
  return headers;
}

base::http::Headers report_upload_headers(const std::optional<std::string>& token) {
  base::http::Headers headers{
      {"Accept", "application/json"},
      {"User-Agent", kUserAgent},
      {"Mirevak-Client-Version", kClientVersion},
  };
  if (token) add_bearer(headers, *token, true);
  return headers;
}

}  // namespace mirevak::member

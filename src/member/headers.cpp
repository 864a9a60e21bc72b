#include "member/headers.h"

#include "base/text.h"

namespace mirevak::member {

base::http::Headers report_upload_headers(const std::optional<std::string>& token) {
  base::http::Headers headers{
      {"Accept", "application/json"},
      {"User-Agent", kUserAgent},
      {"Mirevak-Client-Version", kClientVersion},
  };
  if (token) {
    const std::string_view trimmed = base::trim_unicode(*token);
    std::string value = "Bearer " + std::string(trimmed);
    if (!trimmed.empty() && base::http::is_valid_header_value(value)) {
      headers.push_back({"Authorization", std::move(value)});
    }
  }
  return headers;
}

}  // namespace mirevak::member

#pragma once
// Hash sources for the security policy's script-src directive.

#include <string>
#include <string_view>
#include <vector>

namespace mirevak::app {

// "'sha256-" + Base64 of the SHA-256 digest of the bytes + "'".
std::string csp_sha256_source(std::string_view bytes);

// The text of every inline script (a script element without a src attribute)
// of an HTML document, in document order. Comments are skipped.
std::vector<std::string_view> inline_scripts_of_html(std::string_view html);

}  // namespace mirevak::app

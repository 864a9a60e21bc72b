/*
 * Builds the policy header of an HTML asset by taking a policy text apart at its semicolons,
 * extending the script-src directive and joining the parts again. The sources come from the asset
 * table (global hashes, then the page's own) and from the caller's nonces. The preview document
 * leaves this path at the start and gets its fixed policy.
 */
#include "app/assets/content_security_policy.h"

#include <vector>

#include "base/ascii.h"

namespace mirevak::app {

namespace {

std::vector<std::string> directives_of(std::string_view policy) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound includes size() so that start may stand just past a final semicolon; the last round
  // sets start to size() + 1, which ends the loop. "a; b" gives "a" and "b", and empty pieces from
  // doubled or trailing semicolons are dropped.
  while (start <= policy.size()) {
    auto end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    const auto directive = base::trim_ascii(policy.substr(start, end - start));
    if (!directive.empty()) out.emplace_back(directive);
    start = end + 1;
  }
  return out;
}

bool has_name(std::string_view directive, std::string_view name) {
  if (!base::starts_with_ignore_ascii_case(directive, name)) return false;
  // The name must be followed by a blank or the end, otherwise "script-src-elem 'self'" would be
  // taken for "script-src".
  return directive.size() == name.size() || directive[name.size()] == ' ' || directive[name.size()] == '\t';
}

// The policy files end as their editor left them.
std::string_view trimmed(std::string_view text) { return base::trim_ascii(text); }

}  // namespace

std::string_view page_security_policy_text();
std::string_view preview_security_policy_text();

std::string_view page_security_policy() { return trimmed(page_security_policy_text()); }
std::string_view preview_security_policy() { return trimmed(preview_security_policy_text()); }

std::string policy_with_script_sources(std::string_view policy, std::span<const std::string> sources) {
  auto directives = directives_of(policy);
  std::string* script_src = nullptr;
  for (auto& d : directives) {
    if (has_name(d, "script-src")) {
      script_src = &d;
      break;
    }
  }
  if (script_src == nullptr) {
    // Without its own directive, scripts fall back to default-src; the new
    // directive starts from those sources so that adding hashes allows more,
    // never less.
    std::string added = "script-src";
    for (const auto& d : directives) {
      if (has_name(d, "default-src")) added += d.substr(std::string_view("default-src").size());
    }
    directives.push_back(std::move(added));
    // The pointer is taken only after push_back, which may move the vector's strings to new
    // storage.
    script_src = &directives.back();
  }
  for (const auto& source : sources) *script_src += " " + source;

  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d;
  }
  return out;
}

std::string content_security_policy_for(std::string_view html_key, const EmbeddedAssetTable& table,
                                        std::span<const std::string> nonces, std::string_view policy) {
  if (html_key == kPreviewDocumentKey) return std::string(preview_security_policy());
  std::vector<std::string> sources(table.global_script_hashes.begin(), table.global_script_hashes.end());
  for (const auto& page : table.inline_script_hashes) {
    // A key without an entry adds nothing, so such a page gets just the global hashes and the
    // nonces.
    if (page.key == html_key) sources.insert(sources.end(), page.hashes.begin(), page.hashes.end());
  }
  for (const auto& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  return policy_with_script_sources(policy, sources);
}

}  // namespace mirevak::app

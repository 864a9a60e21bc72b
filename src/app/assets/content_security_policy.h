#pragma once
// The page's security policy and the per-page sources the shell adds to it.

#include <span>
#include <string>
#include <string_view>

#include "app/assets/embedded_asset_table.h"

namespace mirevak::app {

// The application's policy, before the script hashes and nonces are added
// (data/page_security_policy.txt, which the browser flows serve the page with too).
std::string_view page_security_policy();

// The page's HTML preview document: the frame that agent HTML is shown in,
// always in an opaque sandbox. Its own policy lets that markup's scripts run
// there (data/preview_security_policy.txt); it gets no hashes or nonces, which
// would switch its inline scripts off.
inline constexpr std::string_view kPreviewDocumentKey = "/preview.html";
std::string_view preview_security_policy();

// The policy with the sources appended to its script-src directive (added as
// a new directive when the policy has none).
std::string policy_with_script_sources(std::string_view policy, std::span<const std::string> sources);

// The policy an HTML asset is served with: the global script hashes, that
// page's inline-script hashes and the nonces of the shell's own scripts; the
// preview document's own policy for it.
std::string content_security_policy_for(std::string_view html_key, const EmbeddedAssetTable& table,
                                        std::span<const std::string> nonces = {},
                                        std::string_view policy = page_security_policy());

}  // namespace mirevak::app

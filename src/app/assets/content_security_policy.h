#pragma once
// The page's security policy and the per-page sources the shell adds to it.

#include <span>
#include <string>
#include <string_view>

#include "app/assets/embedded_asset_table.h"

namespace mirevak::app {

// The application's policy, before the script hashes and nonces are added.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data: https: http: asset: blob:; "
    "media-src 'self' data: https: http: asset: blob:; script-src 'self'; "
    "style-src 'self' 'unsafe-inline'; connect-src 'self' ipc: https: http: asset:";

// The policy with the sources appended to its script-src directive (added as
// a new directive when the policy has none).
std::string policy_with_script_sources(std::string_view policy, std::span<const std::string> sources);

// The policy an HTML asset is served with: the global script hashes, that
// page's inline-script hashes and the nonces of the shell's own scripts.
std::string content_security_policy_for(std::string_view html_key, const EmbeddedAssetTable& table,
                                        std::span<const std::string> nonces = {},
                                        std::string_view policy = kContentSecurityPolicy);

}  // namespace mirevak::app

/*
 * Adapts the embedded asset table to the desktop host: a page source that answers one path at a
 * time, and a lookup of the icon's bytes. Both unpack through serve_asset; a failure is logged for
 * a page request, while the icon just comes back empty.
 */
#include "app/assets/page_assets.h"

#include "app/assets/assets.h"
#include "app/diagnostics/logging.h"

namespace mirevak::app {

platform::PageSource embedded_page_source() {
  return [](std::string_view path) -> std::optional<platform::PageAsset> {
    const EmbeddedAsset* asset = find_asset(path);
    if (!asset) return std::nullopt;
    auto served = serve_asset(*asset);
    if (!served) {
      logger(kAppLogTarget)->error("Failed to serve page asset {}: {}", path, served.error().display());
      return std::nullopt;
    }
    platform::PageAsset page{std::move(served->body), std::move(served->content_type), std::nullopt};
    // Only a non-empty policy is passed on, so for other assets csp stays nullopt instead of
    // becoming an empty policy.
    if (!served->content_security_policy.empty()) page.csp = std::move(served->content_security_policy);
    return page;
  };
}

std::string embedded_app_icon() {
  for (const auto& asset : embedded_asset_table().assets) {
    if (!asset.key.starts_with("/assets/app-icon-") || !asset.key.ends_with(".png")) continue;
    auto served = serve_asset(asset);
    return served ? std::move(served->body) : std::string();
  }
  return {};
}

}  // namespace mirevak::app

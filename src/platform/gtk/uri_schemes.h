#pragma once
// The two schemes a window's view loads from: the page's own scheme
// ("mirevak://app/...", served from the page source with its content type and
// security policy) and "asset://localhost/..." (local files the asset scope
// allows, with MIME types, byte ranges and CORS headers). "asset://media/..."
// answers the loopback address of a file for media elements, which cannot
// play from a custom scheme.

#include <webkit2/webkit2.h>

#include "platform/page_source.h"

namespace mirevak::platform {

// Registers both schemes on a context as secure and CORS-enabled. Must be
// called before the context's first view loads anything.
void register_uri_schemes(WebKitWebContext* context, PageSource pages, AssetScope asset_scope);

}  // namespace mirevak::platform

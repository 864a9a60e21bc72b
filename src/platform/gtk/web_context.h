#pragma once
// The web context every window of the host shares.

#include <webkit2/webkit2.h>

namespace mirevak::platform {

// A context for one application's own page: it keeps no cache for pages
// navigated away from (there are none to go back to) and the smallest
// resource caches. WebKit's memory-pressure limits are left at their defaults:
// a low limit polled often makes the web process release caches again and
// again while the page sits above it.
WebKitWebContext* new_web_context();

}  // namespace mirevak::platform

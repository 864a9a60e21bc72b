#pragma once
// The web context every window of the host shares.

#include <webkit2/webkit2.h>

namespace mirevak::platform {

// A context for one application's own page: it keeps no cache for pages
// navigated away from (there are none to go back to), and its web process
// gives back decoded images, caches and collected script memory as soon as it
// grows past what the page needs, not only when the system runs short.
WebKitWebContext* new_web_context();

}  // namespace mirevak::platform

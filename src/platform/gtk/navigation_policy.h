#pragma once
// Keeps a window on the page: navigations away from the page's origin are
// refused, and links to the web, mail and telephone the user follows open in
// the system's handler instead.

#include <webkit2/webkit2.h>

namespace mirevak::platform {

void install_navigation_policy(WebKitWebView* view);

}  // namespace mirevak::platform

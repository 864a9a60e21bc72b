#pragma once
// The page as the desktop host serves it: the embedded files under their URL
// paths, each with its content type and, for HTML, its security policy.

#include <string>

#include "platform/page_source.h"

namespace mirevak::app {

platform::PageSource embedded_page_source();

// The application icon's PNG bytes from the embedded page ("app-icon-<hash>.png");
// empty when the page has none.
std::string embedded_app_icon();

}  // namespace mirevak::app

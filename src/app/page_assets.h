#pragma once
// The page as the desktop host serves it: the embedded files under their URL
// paths, each with its content type and, for HTML, its security policy.

#include "platform/page_source.h"

namespace mirevak::app {

platform::PageSource embedded_page_source();

}  // namespace mirevak::app

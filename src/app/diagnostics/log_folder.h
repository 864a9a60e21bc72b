#pragma once
// Opening the log folder in the desktop's file browser.

#include <asio/awaitable.hpp>

#include "base/error.h"
#include "platform/host.h"

namespace mirevak::app {

// open_app_log_dir: creates the log folder when it is missing, then opens
// it through the host on the main thread.
asio::awaitable<Status> open_app_log_dir(platform::Host& host);

}  // namespace mirevak::app

#pragma once
// The light or dark theme of the window that asks for it.

#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/error.h"
#include "platform/host.h"

namespace mirevak::app {

// Exactly "light" or "dark" choose a theme; anything else follows the system.
platform::Theme window_theme(std::string_view theme);

// set_window_theme: sets the calling window's theme; answers null.
asio::awaitable<Status> set_window_theme(platform::Host& host, std::string window, std::string theme);

}  // namespace mirevak::app

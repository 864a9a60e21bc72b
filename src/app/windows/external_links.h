#pragma once
// Links the page opens in the user's default browser.

#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/error.h"
#include "platform/host.h"

namespace mirevak::app {

// The URL unchanged when it begins with "http://" or "https://" (exactly,
// small letters), else with "https://" put in front: no other scheme is
// ever opened.
std::string external_link_url(std::string_view url);

// open_external: opens external_link_url(url) with the system's handler;
// answers true.
asio::awaitable<Result<bool>> open_external(platform::Host& host, std::string url);

// Opens `url` with the system's handler, on the main thread.
asio::awaitable<Status> open_url_on_main(platform::Host& host, std::string url);

}  // namespace mirevak::app

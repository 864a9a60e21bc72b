#pragma once
// Text the page puts on the system clipboard.

#include <string>

#include <asio/awaitable.hpp>

#include "base/error.h"
#include "platform/host.h"

namespace mirevak::app {

// copy_text_to_clipboard: replaces the clipboard's content with the text
// (the empty text too), on the main thread; answers true.
asio::awaitable<Result<bool>> copy_text_to_clipboard(platform::Host& host, std::string text);

}  // namespace mirevak::app

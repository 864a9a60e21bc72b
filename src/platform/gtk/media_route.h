#pragma once
// A loopback HTTP listener for the page's video and sound elements. WebKit's
// media player fetches only http(s), file, blob and data addresses, so files
// the asset scope admits are offered to it here as
// "http://127.0.0.1:<port>/<token>": each file under a random 128-bit token
// of its own, never under its path. Byte ranges and MIME types as the asset
// scheme; no listing, no other methods than GET and HEAD.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "platform/page_source.h"

namespace mirevak::platform {

class MediaRoute {
 public:
  // Listens on an ephemeral port of 127.0.0.1 on a thread of its own.
  static Result<std::unique_ptr<MediaRoute>> start(AssetScope scope);
  ~MediaRoute();  // stops listening and ends the thread

  // The address of a file the scope admits, by any name of it; one file
  // keeps one token. None when the file is not there or not admitted.
  std::optional<std::string> url_for(const std::string& path);

  std::uint16_t port() const;

  struct State;

 private:
  explicit MediaRoute(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace mirevak::platform

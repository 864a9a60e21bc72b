#pragma once
// The settings of the member service's HTTP requests.
//
// Body caps, by kind of answer (a larger answer fails as unreadable, and
// errors and logs carry only the first characters of any answer):
//   member service and gateway model list  4 MiB (kMemberBodyLimit)
//   notification stream                    none; 16 KiB per frame (sse_frames.h)
//   runtime resource manifest              1 MiB (runtimes/manifest.h)
//   runtime archive download               1 GiB, streamed to disk (runtimes/manifest.h)
//   update manifest                        1 MiB (updater/updater.h)
//   update package download                1 GiB, streamed to disk (updater/updater.h)

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/http.h"

namespace mirevak::member {

inline constexpr std::size_t kMemberBodyLimit = std::size_t{4} << 20;

// Member-service requests, the gateway model list and the error-log upload:
// 30 s from sending until the answer's body has been read, at most
// kMemberBodyLimit of body.
inline base::http::Options member_http_options() {
  base::http::Options options;
  options.total_timeout = std::chrono::seconds(30);
  options.body_limit = kMemberBodyLimit;
  return options;
}

// The notification stream: 15 s to connect, then open for as long as the
// service keeps it.
inline base::http::Options notification_http_options() {
  base::http::Options options;
  options.connect_timeout = std::chrono::seconds(15);
  // The stream has no end; each of its frames is bounded instead (SseFrameBuffer).
  options.body_limit = std::numeric_limits<std::uint64_t>::max();
  return options;
}

}  // namespace mirevak::member

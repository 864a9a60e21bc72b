#pragma once
// The settings of the member service's HTTP requests.

#include <chrono>

#include "base/http.h"

namespace mirevak::member {

// Member-service requests, the gateway model list and the error-log upload:
// 30 s from sending until the answer's body has been read.
inline base::http::Options member_http_options() {
  base::http::Options options;
  options.total_timeout = std::chrono::seconds(30);
  return options;
}

// The notification stream: 15 s to connect, then open for as long as the
// service keeps it.
inline base::http::Options notification_http_options() {
  base::http::Options options;
  options.connect_timeout = std::chrono::seconds(15);
  return options;
}

}  // namespace mirevak::member

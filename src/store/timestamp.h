#pragma once
// The time stamps the store writes: UTC RFC 3339 with 0, 3, 6 or 9 fraction
// digits and "+00:00", never "Z". The store compares and orders them as plain
// text, which works because every writer uses this one form.

#include <string>

#include "base/time.h"

namespace mirevak::store {

inline std::string now_timestamp(const base::Clock& clock = base::system_clock()) {
  return base::format_utc_timestamp(clock.now());
}

}  // namespace mirevak::store

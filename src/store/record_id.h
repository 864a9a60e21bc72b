#pragma once
// Identifiers of the store's own records: "{prefix}-{unix nanoseconds}-{counter}",
// with the process-wide counter of base/ids. Prefixes in use: "project",
// "conversation", "message", "schedule", "schedule-run".

#include <string>
#include <string_view>

#include "base/ids.h"

namespace mirevak::store {

inline std::string new_record_id(std::string_view prefix, const base::Clock& clock = base::system_clock()) {
  return base::make_id(prefix, clock);
}

}  // namespace mirevak::store

#pragma once
// How the member service's answer envelope reports success.

#include <optional>

#include "base/json.h"

namespace mirevak::member {

// True only for the JSON integer 200 or a JSON string that reads "200" once
// white space is trimmed; none, 200.0, other numbers and other kinds are
// false.
bool is_success_code(const std::optional<Json>& code);

}  // namespace mirevak::member

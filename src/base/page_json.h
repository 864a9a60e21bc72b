#pragma once
// Reading the JSON the page sends: what its own JSON.parse would make of it
// (json::parse_last_wins), and the id of a request too long to be read.

#include <string_view>

#include "base/json.h"

namespace mirevak::json {

// The value of `key` in the object that the text begins with, when it is a
// scalar; null otherwise. Nested values are passed over, and whatever follows
// the member may be cut off or malformed: the text is read only up to it.
Json leading_scalar_member(std::string_view text, std::string_view key);

}  // namespace mirevak::json

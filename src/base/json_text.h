#pragma once
// Appending a value's compact JSON text to a string that is being built, so
// that a message around a value is written once instead of first being
// assembled as a value and then written. The text is the same as
// json::dump_compact's.

#include <string>
#include <string_view>

#include "base/json.h"

namespace mirevak::json {

// A prewritten value (json.h) is appended as the text it holds.
void append_compact(std::string& out, const Json& value);

// The text of a string value, without making one.
void append_string(std::string& out, std::string_view text);

}  // namespace mirevak::json

#pragma once
// Appending a value's compact JSON text to a string that is being built, so
// that a message around a value is written once instead of first being
// assembled as a value and then written. The text is the same as
// json::dump_compact's.

#include <string>

#include "base/json.h"

namespace mirevak::json {

void append_compact(std::string& out, const Json& value);

}  // namespace mirevak::json

#pragma once
// Fixed JSON documents compiled into the program.

#include <string_view>

#include "base/json.h"

namespace mirevak::contracts {

// Parses an embedded document. The text is part of the program, so a
// failure is a broken build: it stops the process with `what` named rather
// than let a half document reach a user's project.
Json parse_embedded_document(std::string_view text, const char* what);

}  // namespace mirevak::contracts

#pragma once
// Bringing a redraw project's stored script contract up to the one built
// into this release: the built-in contract decides what it defines, the
// project's own additions survive, retired scripts disappear.

#include <optional>

#include "base/json.h"

namespace mirevak::workflows {

// Two script entries name the same script when both are objects with the
// same text "id", or else the same text "path".
bool is_same_script_entry(const Json& a, const Json& b);

// The stored contract (none when the manifest has no "scriptContract")
// merged with the built-in one; neither input is changed.
Json merge_redraw_script_contract(const Json* stored, const Json& built_in);

}  // namespace mirevak::workflows

#pragma once
// Reading the JSON the page sends: what its own JSON.parse would make of it,
// in linear time and memory, and the id of a request too long to be read.

#include <string_view>

#include "base/json.h"

namespace mirevak::json {

// Reads JSON text by the rules of parse_node, except that a repeated key
// keeps its first place and its last value, as the page's own JSON does.
// Builds no nodes: time and memory stay linear in the text, however many
// members or items it holds.
Expected<Json> parse_last_wins(std::string_view text);

// The value of `key` in the object that the text begins with, when it is a
// scalar; null otherwise. Nested values are passed over, and whatever follows
// the member may be cut off or malformed: the text is read only up to it.
Json leading_scalar_member(std::string_view text, std::string_view key);

}  // namespace mirevak::json

#pragma once
// Text helpers shared by the store operations: trimming of ids and texts (by
// Unicode White_Space, U+3000 included) and the check of JSON columns.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace mirevak::store {

// The trimmed text, or none when nothing is left.
std::optional<std::string> non_blank_text(std::string_view text);

// For optional text columns: none for an absent or blank text, else the
// trimmed text. Such a column holds NULL or a trimmed, non-empty text.
std::optional<std::string> optional_text(const std::optional<std::string>& text);

// Checks that the text is one well-formed JSON value of any kind, before it is
// written into a column that holds JSON. Fails with InvalidInput
// "{refusal}: {reader's description}", the refusal one of store_refusals.h.
Status parse_json_text(std::string_view refusal, std::string_view text);

}  // namespace mirevak::store

/*
 * Reduces blank text to none and lets only well-formed JSON through, reporting the reader's reason
 * otherwise.
 */
#include "store/text_fields.h"
#include "base/cause.h"

#include "base/json.h"
#include "base/text.h"

namespace mirevak::store {

// " a b " gives "a b", since inner spaces stay; "  " gives none.
std::optional<std::string> non_blank_text(std::string_view text) {
  auto trimmed = base::trim_unicode(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> optional_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return non_blank_text(*text);
}

Status parse_json_text(std::string_view refusal, std::string_view text) {
  // Repeated keys are allowed here: the column only has to hold JSON.
  auto checked = json::check_node(text);
  if (checked) return {};
  return fail(AppError::invalid_input(base::with_cause(refusal, checked.error().text())));
}

}  // namespace mirevak::store

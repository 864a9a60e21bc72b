/*
 * Picks texts out of loosely shaped JSON, treating values of the wrong type as absent rather than
 * as errors.
 */
#include "store/attachment_fields.h"

#include "store/text_fields.h"

namespace mirevak::store {

std::optional<std::string> first_text_field(const Json& value, std::initializer_list<std::string_view> names) {
  if (!value.is_object()) return std::nullopt;
  for (auto name : names) {
    auto member = value.find(name);
    // An unusable member does not end the search: for {"path": 5, "url": "a.png"}
    // attachment_path_value passes over path and answers "a.png".
    if (member == value.end() || !member->is_string()) continue;
    if (auto text = non_blank_text(member->get_ref<const std::string&>())) return text;
  }
  return std::nullopt;
}

std::optional<std::string> attachment_path_value(const Json& value) {
  if (value.is_string()) return non_blank_text(value.get_ref<const std::string&>());
  return first_text_field(value, {"path", "localPath", "filePath", "url"});
}

}  // namespace mirevak::store

#pragma once
// Readers of attachment-like JSON values (message attachments, artifacts).

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace mirevak::store {

// For an object: the first of the named members, in the order given, whose
// value is a text that is not blank, trimmed. Nothing for other values.
std::optional<std::string> first_text_field(const Json& value, std::initializer_list<std::string_view> names);

// The path of an attachment or artifact: a JSON text is itself the path;
// otherwise the first of "path", "localPath", "filePath" and "url".
std::optional<std::string> attachment_path_value(const Json& value);

}  // namespace mirevak::store

#pragma once
// Reading one named argument of a page command from its argument object.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "records/record.h"

namespace mirevak::records {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_key_text(std::string_view command, std::string_view key);

template <class T>
struct is_std_optional : std::false_type {};
template <class T>
struct is_std_optional<std::optional<T>> : std::true_type {};

// A missing argument is none for optional types and an error otherwise; a
// value that does not read fails with the reader's text. Repeated keys were
// already settled (last wins) when the page's JSON was parsed.
template <class T>
Result<T> read_arg(const Json& args, std::string_view key, std::string_view command) {
  const Json* value = nullptr;
  if (args.is_object()) {
    auto it = args.find(std::string(key));
    if (it != args.end()) value = &*it;
  }
  if (value == nullptr) {
    if constexpr (is_std_optional<T>::value) {
      return T{};
    } else {
      return fail(AppError::message(invalid_args_text(key, command, missing_key_text(command, key))));
    }
  }
  auto read = from_value<T>(*value);
  if (!read) return fail(AppError::message(invalid_args_text(key, command, read.error().message)));
  return std::move(*read);
}

}  // namespace mirevak::records

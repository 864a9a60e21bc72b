#pragma once
// Checks that open and close the store's operations: a required text given
// blank, and a row that is missing when it is read back after its write.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "store/text_fields.h"

namespace mirevak::store {

// The trimmed text, or InvalidInput with `message` when it is blank.
inline Result<std::string> required_text(std::string_view text, std::string_view message) {
  auto trimmed = non_blank_text(text);
  if (!trimmed) return fail(AppError::invalid_input(std::string(message)));
  return std::move(*trimmed);
}

// A row read back after a write: passed on when present; else a Message
// naming the record and the write.
template <class T>
Result<T> read_back(Result<std::optional<T>> row, std::string_view message) {
  if (!row) return fail(std::move(row.error()));
  if (!*row) return fail(AppError::message(std::string(message)));
  return std::move(**row);
}

}  // namespace mirevak::store

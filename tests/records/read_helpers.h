#pragma once
// What a record reader answers for a text or a parsed value: "ok" or the
// error text, so that tables of cases read as input → outcome.

#include <stdexcept>
#include <string>
#include <string_view>

#include "records/record.h"

namespace mirevak::records::record_test {

// From JSON text: the full error text, position included.
template <class T>
std::string text_error(std::string_view text) {
  auto r = from_text<T>(text);
  return r ? "ok" : r.error().text();
}

// From JSON text: the reader's message without its position.
template <class T>
std::string text_message(std::string_view text) {
  auto r = from_text<T>(text);
  return r ? "ok" : r.error().message;
}

// From an already parsed value, as a command argument is read.
template <class T>
std::string value_error(std::string_view text) {
  auto r = from_value<T>(json::parse(text).value());
  return r ? "ok" : r.error().text();
}

template <class T>
T read_ok(std::string_view text) {
  auto r = from_text<T>(text);
  if (!r) throw std::runtime_error(r.error().text());
  return std::move(*r);
}

}  // namespace mirevak::records::record_test

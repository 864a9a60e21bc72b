#pragma once
// Test helpers: the outcome of reading a record as one comparable text.

#include <string>
#include <string_view>

#include "records/record.h"

namespace mirevak::records::testing {

// "ok" or the reader's error text, positions included (JSON text).
template <class T>
std::string text_outcome(std::string_view text) {
  auto r = from_text<T>(text);
  return r ? "ok" : r.error().text();
}

// "ok" or the reader's error text for an already parsed value (command args).
template <class T>
std::string value_outcome(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return "bad test JSON: " + value.error().text();
  auto r = from_value<T>(*value);
  return r ? "ok" : r.error().text();
}

}  // namespace mirevak::records::testing

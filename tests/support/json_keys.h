#pragma once
// The member names of a JSON object in document order, for tests that check
// the order a writer keeps.

#include <string>
#include <vector>

#include "base/json.h"

namespace mirevak::test {

inline std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

}  // namespace mirevak::test

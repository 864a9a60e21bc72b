/*
 * Brings a stored script contract up to the built-in one while keeping what only the stored one
 * holds. Top-level members are overwritten from the built-in contract, except the scripts, which
 * are paired by id or path. Built-in scripts come first in their own order, and leftover stored
 * ones follow unless they are retired or repeat a built-in.
 */
#include "workflows/script_contract_merge.h"

#include <array>
#include <string_view>
#include <vector>

namespace mirevak::workflows {

namespace {

// Two entries that both lack the member do not count as the same.
bool same_text_member(const Json& a, const Json& b, const char* key) {
  auto x = a.find(key);
  auto y = b.find(key);
  return x != a.end() && y != b.end() && x->is_string() && y->is_string() && *x == *y;
}

// The per-language style-prompt scripts that one script replaced.
bool is_retired_script(const Json& entry) {
  static constexpr std::array<std::string_view, 2> kIds = {"generate-redraw-style-prompt-cn",
                                                           "generate-redraw-style-prompt-en"};
  static constexpr std::array<std::string_view, 2> kPaths = {"redraw/scripts/generate-redraw-style-prompt-cn.mjs",
                                                             "redraw/scripts/generate-redraw-style-prompt-en.mjs"};
  if (!entry.is_object()) return false;
  auto matches = [&entry](const char* key, const auto& values) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return false;
    const auto& text = it->get_ref<const std::string&>();
    for (std::string_view v : values)
      if (text == v) return true;
    return false;
  };
  return matches("id", kIds) || matches("path", kPaths);
}

Json scripts_of(const Json& contract) {
  auto it = contract.find("scripts");
  return it != contract.end() && it->is_array() ? *it : Json::array();
}

}  // namespace

bool is_same_script_entry(const Json& a, const Json& b) {
  if (!a.is_object() || !b.is_object()) return false;
  return same_text_member(a, b, "id") || same_text_member(a, b, "path");
}

Json merge_redraw_script_contract(const Json* stored, const Json& built_in) {
  if (!built_in.is_object() || stored == nullptr || !stored->is_object()) return built_in;

  Json result = *stored;
  for (const auto& [key, value] : built_in.items()) {
    if (key == "scripts") continue;
    result[key] = value;
  }

  const Json stored_scripts = scripts_of(*stored);
  const Json built_in_scripts = scripts_of(built_in);
  // A stored entry can be paired once only, so two built-in scripts never merge into the same one.
  std::vector<bool> matched(stored_scripts.size(), false);
  Json merged = Json::array();
  for (const Json& wanted : built_in_scripts) {
    // The size serves as the "not found" value, being one past the last valid index.
    std::size_t found = stored_scripts.size();
    for (std::size_t i = 0; i < stored_scripts.size(); ++i) {
      if (!matched[i] && is_same_script_entry(stored_scripts[i], wanted)) {
        found = i;
        break;
      }
    }
    if (found == stored_scripts.size()) {
      merged.push_back(wanted);
      continue;
    }
    matched[found] = true;
    Json entry = stored_scripts[found];
    // Built-in values win and extra stored members survive: a stored {id: a, path: old, note: n}
    // merged with {id: a, path: new} gives {id: a, path: new, note: n}.
    for (const auto& [key, value] : wanted.items()) entry[key] = value;
    merged.push_back(std::move(entry));
  }
  for (std::size_t i = 0; i < stored_scripts.size(); ++i) {
    const Json& entry = stored_scripts[i];
    if (matched[i] || is_retired_script(entry)) continue;
    bool duplicate = false;
    // If two stored entries share the id of one built-in script, the first was merged above and
    // the second is dropped here.
    for (const Json& wanted : built_in_scripts) duplicate = duplicate || is_same_script_entry(entry, wanted);
    if (!duplicate) merged.push_back(entry);
  }
  result["scripts"] = std::move(merged);
  return result;
}

}  // namespace mirevak::workflows

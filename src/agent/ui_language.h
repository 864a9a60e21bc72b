#pragma once
// The page's interface language, which the agent replies in: Chinese until
// the page sets it, not persisted.

#include <string>
#include <string_view>

#include "base/error.h"

namespace mirevak::agent {

// Accepts "zh", "en" and "zh-*"/"en-*" (trimmed, ASCII case ignored);
// answers "zh-CN" or "en-US", or "codex_ui_language_unsupported".
Result<std::string> set_ui_language(std::string_view language);
// True for English.
bool current_ui_language();

}  // namespace mirevak::agent

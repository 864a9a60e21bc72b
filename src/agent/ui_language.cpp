/*
 * Keeps the page's language choice as one process-wide atomic flag, so a turn can read it while
 * another thread sets it.
 */
#include "agent/ui_language.h"

#include <atomic>

#include "base/text.h"

namespace mirevak::agent {

namespace {
std::atomic<bool> g_english{false};
}

Result<std::string> set_ui_language(std::string_view language) {
  const std::string text = base::ascii_lowercase(base::trim_unicode(language));
  // "en-GB" passes on its third character; "eng" and "en_US" are refused, and a refusal leaves the
  // flag unchanged.
  const bool accepted = text == "zh" || text == "en" ||
                        (text.size() >= 3 && (text.starts_with("zh") || text.starts_with("en")) && text[2] == '-');
  if (!accepted) return fail(AppError::message("codex_ui_language_unsupported"));
  const bool english = text.starts_with("en");
  g_english.store(english);
  return std::string(english ? "en-US" : "zh-CN");
}

bool current_ui_language() { return g_english.load(); }

}  // namespace mirevak::agent

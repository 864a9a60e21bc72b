#include "agent/recovery_context.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "store/database.h"
#include "store/messages.h"

namespace mirevak::agent {

namespace {

constexpr std::string_view kHeader =
    "# Conversation Recovery Context\n"
    "The previous internal Codex thread for this same Mirevak conversation could not be resumed. Continue from this "
    "compact local transcript. Do not mention this recovery note to the user.\n";
constexpr std::size_t kMessageChars = 1200;
constexpr std::size_t kMaxMessages = 10;
constexpr std::size_t kBudgetChars = 8000;

bool counts_as_tag_end(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

std::string strip_tag(const std::string& text, std::string_view tag) {
  const std::string lower = base::ascii_lowercase(text);
  const std::string open = "<" + std::string(tag);
  const std::string close = "</" + std::string(tag) + ">";
  std::string out;
  std::size_t kept_from = 0;
  std::size_t search = 0;
  while (true) {
    const std::size_t at = lower.find(open, search);
    if (at == std::string::npos) break;
    const std::size_t after = at + open.size();
    if (after >= lower.size() || !counts_as_tag_end(lower[after])) {
      search = after;
      continue;
    }
    out += text.substr(kept_from, at - kept_from);
    const std::size_t gt = lower.find('>', after);
    const std::size_t end = gt == std::string::npos ? std::string::npos : lower.find(close, gt + 1);
    if (end == std::string::npos) return out;  // the block takes the rest
    kept_from = search = end + close.size();
  }
  out += text.substr(kept_from);
  return out;
}

std::optional<std::string_view> label_of(std::string_view role) {
  const std::string lower = base::ascii_lowercase(base::trim_unicode(role));
  if (lower == "user") return "User";
  if (lower == "assistant") return "Assistant";
  return std::nullopt;
}

}  // namespace

std::string strip_reminder_blocks(std::string_view text) {
  std::string result(base::trim_unicode(text));
  for (std::string_view tag : {"system-reminder", "internal-reminder", "developer-reminder"}) {
    result = strip_tag(result, tag);
  }
  return std::string(base::trim_unicode(result));
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  bool pending_space = false;
  base::for_each_code_point(text, [&](const base::CodePoint& cp) {
    if (cp.valid && base::is_whitespace(cp.value)) {
      pending_space = !out.empty();
      return;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(text.substr(cp.offset, cp.size));
  });
  return out;
}

Result<std::optional<std::string>> build_recovery_context(const std::filesystem::path& config_dir,
                                                          const std::optional<std::string>& conversation_id,
                                                          std::string_view current_prompt) {
  if (!conversation_id) return std::optional<std::string>{};
  auto database = store::database_at_default_path(config_dir);
  if (!database) return fail(AppError::message(database.error().display()));
  auto messages = store::list_messages(*database, *conversation_id);
  if (!messages) return fail(AppError::message(messages.error().display()));

  const std::string prompt_form = collapse_whitespace(strip_reminder_blocks(current_prompt));
  struct Selected {
    std::string_view label;
    std::string text;
  };
  std::vector<Selected> selected;
  std::size_t total = 0;
  for (auto it = messages->rbegin(); it != messages->rend(); ++it) {
    auto label = label_of(it->role);
    if (!label) continue;
    std::string text = strip_reminder_blocks(it->content);
    if (text.empty()) continue;
    if (*label == "User" && !prompt_form.empty() && collapse_whitespace(text) == prompt_form) continue;
    if (base::char_count(text) > kMessageChars) text = std::string(base::truncate_chars(text, kMessageChars)) + "...";
    if (selected.size() >= kMaxMessages) break;
    const std::size_t cost = label->size() + base::char_count(text) + 4;
    if (!selected.empty() && total + cost > kBudgetChars) break;
    total += cost;
    selected.push_back({*label, std::move(text)});
  }
  if (selected.empty()) return std::optional<std::string>{};
  std::string context(kHeader);
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    context += "\n" + std::string(it->label) + ": " + it->text + "\n";
  }
  return std::optional<std::string>{std::move(context)};
}

}  // namespace mirevak::agent

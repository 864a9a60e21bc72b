/*
 * Serves the page's balance, transaction and configuration commands by calling the member service
 * and unwrapping its answers. The commands share one path: require_login supplies the saved token,
 * mirevak_request sends it with the call, and envelope_data takes out the payload or fails with
 * the text the command gives it. MV_TRY ends a command at its first failure, so nothing is sent
 * when no login is saved.
 */
#include "member/balance_commands.h"

#include <algorithm>

#include "base/text.h"
#include "base/url.h"
#include "member/auth_state.h"
#include "member/member_refusals.h"
#include "member/member_request.h"

namespace mirevak::member {

Json build_transactions_query(const TransactionFilters& filters) {
  // A missing number takes its default, while a given 0 is raised to 1: pageSize 0 is sent as 1,
  // not as 10. No upper limit is applied here.
  Json body = {
      {"pageNum", std::max<std::uint32_t>(filters.pageNum.value_or(1), 1)},
      {"pageSize", std::max<std::uint32_t>(filters.pageSize.value_or(10), 1)},
  };
  const std::pair<const char*, const std::optional<std::string>*> texts[] = {
      {"keyword", &filters.keyword},
      {"type", &filters.type},
      {"startTime", &filters.startTime},
      {"endTime", &filters.endTime},
  };
  // The table holds pointers into `filters`, so a text is copied only once it is known to be sent:
  // " abc " goes out as "abc", and a text of spaces adds no key.
  for (const auto& [key, text] : texts) {
    if (!*text) continue;
    const std::string_view trimmed = base::trim_unicode(**text);
    if (!trimmed.empty()) body[key] = std::string(trimmed);
  }
  // These test whether a value was given, not what it is, so an explicit false or 0 is still sent.
  if (filters.includeRecharge) body["includeRecharge"] = *filters.includeRecharge;
  if (filters.aiChatFilter) body["aiChatFilter"] = *filters.aiChatFilter;
  return body;
}

Result<Json> member_balance(const std::filesystem::path& config_dir) {
  const std::string token = MV_TRY(require_login(config_dir));
  auto envelope = MV_TRY(mirevak_request("GET", "/member/analytics/balance", std::nullopt, token));
  return envelope_data(std::move(envelope), kMissingDataText);
}

Result<Json> member_transactions(const std::filesystem::path& config_dir, const TransactionFilters& filters) {
  const std::string token = MV_TRY(require_login(config_dir));
  auto envelope =
      MV_TRY(mirevak_request("POST", "/member/analytics/transactions", build_transactions_query(filters), token));
  return envelope_data(std::move(envelope), kCreditDetailsNoDataText);
}

Result<Json> parse_config_value(const Json& data) {
  // Points into `data` and is never null. The first key present wins whatever it holds: a null
  // "configValue" fails as empty even when "config_value" has text.
  const Json* value = &data;
  if (data.is_object()) {
    if (auto it = data.find("configValue"); it != data.end()) {
      value = &*it;
    } else if (auto snake = data.find("config_value"); snake != data.end()) {
      value = &*snake;
    }
  }
  if (value->is_null()) return fail(AppError::message(std::string(kConfigValueEmptyText)));
  if (!value->is_string()) return *value;
  const std::string& text = value->get_ref<const std::string&>();
  const std::string_view trimmed = base::trim_unicode(text);
  if (trimmed.empty()) return fail(AppError::message(std::string(kConfigValueEmptyText)));
  // The string "12" is answered as a number and "true" as a boolean. Text that does not parse,
  // such as abc, is no error: the stored string is answered, untrimmed.
  auto parsed = json::parse(trimmed);
  if (parsed) return std::move(*parsed);
  return *value;
}

Result<Json> config_get(const std::filesystem::path& config_dir, const std::string& config_key) {
  const std::string key(base::trim_unicode(config_key));
  if (key.empty()) return fail(AppError::invalid_input(std::string(kConfigKeyEmptyText)));
  const std::string token = MV_TRY(require_login(config_dir));
  // Encoding keeps a "/" inside the key from starting another path segment.
  auto envelope =
      MV_TRY(mirevak_request("GET", "/client/config/" + base::percent_encode_segment(key), std::nullopt, token));
  Json data = MV_TRY(envelope_data(std::move(envelope), kConfigNoDataText));
  return parse_config_value(data);
}

}  // namespace mirevak::member

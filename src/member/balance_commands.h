#pragma once
// The member's credit balance and transactions, and the client
// configuration values the service keeps for the member. Every command
// needs a login. Blocking: run on the blocking pool.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace mirevak::member {

// The page's transaction filters.
struct TransactionFilters {
  std::optional<std::uint32_t> pageNum, pageSize;
  std::optional<std::string> keyword, type, startTime, endTime;
  std::optional<bool> includeRecharge;
  std::optional<std::uint8_t> aiChatFilter;
};

// The request body: pageNum (default 1) and pageSize (default 10), each at
// least 1; the texts trimmed and left out when empty; the flag and the
// filter number when given.
Json build_transactions_query(const TransactionFilters& filters);

Result<Json> member_balance(const std::filesystem::path& config_dir);
Result<Json> member_transactions(const std::filesystem::path& config_dir, const TransactionFilters& filters);

// One configuration value: "configValue", else "config_value", else the
// data itself; a string that reads as JSON answers the value read.
Result<Json> parse_config_value(const Json& data);
// "无效输入: configKey 不能为空" for a blank key, before the login is
// looked at; the key travels as one path segment.
Result<Json> config_get(const std::filesystem::path& config_dir, const std::string& config_key);

}  // namespace mirevak::member

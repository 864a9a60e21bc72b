#pragma once
// Recharging the member's credit: a WeChat Pay order shown as a QR code,
// the order's state, and the hand-off to the web billing page. Every
// command needs a login. Blocking: run on the blocking pool.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace mirevak::member {

// An unsigned 64-bit decimal member id, trimmed, with an optional "+":
// "memberId 必须是有效的正整数" (InvalidInput) otherwise.
Result<std::uint64_t> parse_member_id(std::string_view text);

// Yuan times 100, rounded half away from zero, held to the u64 range.
std::uint64_t amount_in_fen(double yuan);

// The default order description: "充值{amount}元", the amount written in
// its shortest form without an exponent ("充值10元", "充值12.5元").
std::string default_order_body(double yuan);

// Opens an order of at least 10 yuan and answers the service's order data
// with "qrSvg", the QR code of its "codeUrl", when it has one.
Result<Json> create_wechat_qrcode(const std::filesystem::path& config_dir, const std::string& member_id,
                                  double amount_yuan, const std::optional<std::string>& subject,
                                  const std::optional<std::string>& body);

// {"orderNo": trimmed number, "status": the service's data}.
Result<Json> query_wechat_order(const std::filesystem::path& config_dir, const std::string& order_no);

// The service's hand-off data for the web billing page, unchanged.
Result<Json> create_recharge_handoff(const std::filesystem::path& config_dir);

}  // namespace mirevak::member

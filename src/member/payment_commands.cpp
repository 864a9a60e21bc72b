/*
 * Checks recharge input, then passes it to the member service through mirevak_request and answers
 * the service's data as Json. The order of steps is input, login, request, so bad input or a
 * missing login is answered before a request is sent. The first step that fails ends the command
 * with its error.
 */
#include "member/payment_commands.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/text.h"
#include "base/url.h"
#include "member/auth_state.h"
#include "member/member_refusals.h"
#include "member/member_request.h"
#include "member/qr_svg.h"
#include "member/service_words.h"

namespace mirevak::member {

namespace {

// Inclusive and in yuan, before the conversion to fen: 10 passes, 9.99 does not.
constexpr double kMinimumYuan = 10.0;

// A text with a character other than white space, as received; else the fallback.
std::string given_or(const std::optional<std::string>& text, std::string fallback) {
  if (text && !base::is_blank(*text)) return *text;
  return fallback;
}

}  // namespace

// The whole text after the trim and one "+" must be digits: " +42 " gives 42, while "12a", "++5"
// and 18446744073709551616 fail. Zero passes here and is refused by create_wechat_qrcode with a
// text of its own.
Result<std::uint64_t> parse_member_id(std::string_view text) {
  std::string_view digits = base::trim_unicode(text);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars takes no sign of its own here: the "+" was removed, a "-" fails.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || digits.front() == '-')
    return fail(AppError::invalid_input(std::string(kMemberIdInvalidText)));
  return value;
}

std::uint64_t amount_in_fen(double yuan) {
  // Rounding repairs binary fractions: 0.29 * 100 is 28.999999999999996, which a plain cast would
  // cut to 28.
  const double fen = std::round(yuan * 100.0);
  // Written as a negation so that NaN gives 0 too, like zero and negative amounts.
  if (!(fen > 0)) return 0;
  // As a double this literal is 2^64, the first value the cast below could not hold; converting it
  // would be undefined behaviour.
  if (fen >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(fen);
}

std::string default_order_body(double yuan) {
  // Room for every finite double in fixed notation: the largest has 309 digits, and the tiniest
  // need fewer than 330 characters.
  char buffer[400];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, yuan, std::chars_format::fixed);
  return fmt::format("{}{}{}", kOrderBodyBefore, std::string_view(buffer, written.ptr), kOrderBodyAfter);
}

Result<Json> create_wechat_qrcode(const std::filesystem::path& config_dir, const std::string& member_id,
                                  double amount_yuan, const std::optional<std::string>& subject,
                                  const std::optional<std::string>& body) {
  const std::uint64_t id = MV_TRY(parse_member_id(member_id));
  if (id == 0) return fail(AppError::invalid_input(std::string(kMemberIdEmptyText)));
  // NaN would pass the "<" test and infinity exceeds the minimum, hence the separate check for
  // finite values.
  if (!std::isfinite(amount_yuan) || amount_yuan < kMinimumYuan)
    return fail(AppError::invalid_input(std::string(kAmountTooLowText)));
  const std::string token = MV_TRY(require_login(config_dir));

  // The amount goes out in fen while the default description keeps yuan: 12.5 gives 1250 and
  // "充值12.5元".
  const Json order = {
      {"memberId", id},
      {"amount", amount_in_fen(amount_yuan)},
      {"subject", given_or(subject, std::string(kOrderSubject))},
      {"body", given_or(body, default_order_body(amount_yuan))},
  };
  auto envelope = MV_TRY(mirevak_request("POST", "/pay/wechat/createQrCode", order, token));
  Json data = MV_TRY(envelope_data(std::move(envelope), kQrCodeNoDataText));
  // Data without a usable link is answered as it came, without "qrSvg"; a link that cannot be
  // encoded fails the command.
  if (data.is_object()) {
    auto link = data.find("codeUrl");
    if (link != data.end() && link->is_string() && !base::is_blank(link->get_ref<const std::string&>()))
      data["qrSvg"] = MV_TRY(render_qr_svg(link->get_ref<const std::string&>()));
  }
  return data;
}

Result<Json> query_wechat_order(const std::filesystem::path& config_dir, const std::string& order_no) {
  const std::string trimmed(base::trim_unicode(order_no));
  if (trimmed.empty()) return fail(AppError::invalid_input(std::string(kOrderNoEmptyText)));
  const std::string token = MV_TRY(require_login(config_dir));
  // The number is one path segment, whatever characters it holds.
  auto envelope = MV_TRY(mirevak_request("GET", "/pay/wechat/queryPayOrder/" + base::percent_encode_segment(trimmed),
                                         std::nullopt, token));
  Json status = MV_TRY(envelope_data(std::move(envelope), kOrderNoDataText));
  return Json{{"orderNo", trimmed}, {"status", std::move(status)}};
}

Result<Json> create_recharge_handoff(const std::filesystem::path& config_dir) {
  const std::string token = MV_TRY(require_login(config_dir));
  // No body is sent; the token alone tells the service which member is meant.
  auto envelope = MV_TRY(mirevak_request("POST", "/member/auth/recharge-handoff", std::nullopt, token));
  return envelope_data(std::move(envelope), kMissingDataText);
}

}  // namespace mirevak::member

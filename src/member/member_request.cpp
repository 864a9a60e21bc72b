/*
 * Turns one exchange with the member service into either a value or a single AppError.
 * mirevak_request builds the request, send_for_text reduces the transport and status outcome to
 * body text, and the envelope's own code then decides success. envelope_data is a separate step
 * for callers that need a payload. is_auth_expired_error searches the display text of such errors,
 * so the wording made here and the words looked for there must stay in step.
 */
#include "member/member_request.h"
#include "base/cause.h"

#include <fmt/format.h>

#include "base/text.h"
#include "member/envelope.h"
#include "member/headers.h"
#include "member/http_clients.h"
#include "member/network_error.h"
#include "member/service_url.h"
#include "member/service_words.h"

namespace mirevak::member {

Result<std::string> send_for_text(const base::http::Request& request, std::string_view read_failure) {
  auto response = base::http::send(request, member_http_options());
  if (!response) {
    // The stage is tested before the kind, so a time-out while the body is read gets the caller's
    // wording and not the time-out text.
    if (response.error().stage == base::http::ErrorStage::ReadingBody)
      return fail(AppError::message(base::with_cause(read_failure, response.error().text)));
    return fail(network_error_message(response.error()));
  }
  std::string text = response->text();
  // The "HTTP 401" and "HTTP 403" that is_auth_expired_error looks for are written here.
  if (response->status < 200 || response->status > 299)
    return fail(AppError::message("HTTP " + std::to_string(response->status) + ": " + base::peer_excerpt(text)));
  return text;
}

Result<records::ApiEnvelope> mirevak_request(std::string_view method, std::string_view target,
                                             const std::optional<Json>& body, const std::optional<std::string>& token) {
  base::http::Request request;
  request.method = std::string(method);
  request.url = api_base_url() + std::string(target);
  request.headers = default_headers(token);
  if (body) request.body = json::dump_compact(*body);

  const std::string text = MV_TRY(send_for_text(request, kReadAnswerFailedText));
  auto envelope = records::from_text<records::ApiEnvelope>(text);
  if (!envelope)
    return fail(AppError::message(
        fmt::format("{}: {}; body={}", kParseAnswerFailedText, envelope.error().text(), base::peer_excerpt(text))));
  // A 2xx status is not enough: the service can still refuse through the envelope's code.
  if (!is_success_code(envelope->code))
    return fail(
        AppError::message(envelope->msg ? base::peer_excerpt(*envelope->msg) : std::string(kRequestFailedText)));
  return std::move(*envelope);
}

Result<Json> envelope_data(records::ApiEnvelope envelope, std::string_view missing_text) {
  if (!envelope.data || envelope.data->is_null()) return fail(AppError::message(std::string(missing_text)));
  return std::move(*envelope.data);
}

bool is_auth_expired_error(const AppError& error) {
  const std::string text = error.display();
  const std::string lower = base::to_lower(text);
  auto has = [](const std::string& haystack, std::string_view needle) {
    return haystack.find(needle) != std::string::npos;
  };
  // Searched in the unchanged text, since the lowered copy holds "http 401".
  if (has(text, "HTTP 401") || has(text, "HTTP 403")) return true;
  for (std::string_view needle : {"unauthorized", "forbidden", "invalid token", "token invalid"})
    if (has(lower, needle)) return true;
  // These words contain Latin letters, so they must be stored in lower case to match the lowered
  // text.
  for (std::string_view needle : kServiceTokenInvalidWords)
    if (has(lower, needle)) return true;
  for (std::string_view needle : kServiceLoginExpiredWords)
    if (has(text, needle)) return true;
  return false;
}

}  // namespace mirevak::member

#pragma once
// One request to the member service: the base address and a target, the
// standard headers, and the answer read as its envelope, or one error text
// in the user's words.
//
// Blocking: call it from the blocking pool.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/http.h"
#include "base/json.h"
#include "member/member_refusals.h"
#include "records/api_envelope.h"

namespace mirevak::member {

// Sends `method` to api_base_url() followed by `target` unchanged (a path
// that begins with "/", maybe with "?" and a query), with default_headers
// for `token` and `body` as JSON when given. Answers the envelope when the
// service reported success; otherwise a Message error: the network texts,
// "读取响应失败: {}", "HTTP {status}: {body}", "解析响应失败: {}; body={}" (each
// {body} only the answer's first characters, base::peer_excerpt),
// or the envelope's msg ("请求失败" without one).
Result<records::ApiEnvelope> mirevak_request(std::string_view method, std::string_view target,
                                             const std::optional<Json>& body, const std::optional<std::string>& token);

// Sends a request on the member service's client settings and answers the
// body text of a 2xx answer. Fails with the network texts, `read_failure`
// and ": " and the client's text when the body cannot be read, or
// "HTTP {status}: {body}".
Result<std::string> send_for_text(const base::http::Request& request, std::string_view read_failure);

// The envelope's data, or a Message error with `missing_text` when it has
// none (absent or null).
Result<Json> envelope_data(records::ApiEnvelope envelope, std::string_view missing_text);

// Whether an error's display text says the login is no longer accepted:
// "HTTP 401"/"HTTP 403", "unauthorized", "forbidden", "invalid token",
// "token invalid", "token 无效", "token无效" (in any letter case), "未登录",
// "登录已过期" or "请重新登录".
bool is_auth_expired_error(const AppError& error);

}  // namespace mirevak::member

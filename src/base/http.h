#pragma once
// A small blocking HTTP client over libcurl: one request, and either the
// whole answer or its body piece by piece as it arrives (streams, downloads).
// A stop token ends a transfer at once, also while it connects or waits; so
// does the calling thread's own stop (thread_stop.h: the runtime's pools
// stop theirs when the runtime stops).
//
// Every answer's body is capped: one larger than Options::body_limit ends
// the transfer with ErrorKind::TooLarge, so a peer cannot make the program
// hold or write more than it expects of that kind. Each caller names the cap
// of its kind (member/http_clients.h, the manifests' and downloads' readers).
//
// Only HTTPS addresses are accepted, and plain HTTP only to the loopback
// interface (local services and test fakes). Certificates are always
// verified; redirects are followed (at most 10) only to HTTPS. Call it from
// the blocking pool, never from a runtime worker or the main thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "base/json.h"

namespace mirevak::base::http {

struct Header {
  std::string name;
  std::string value;

  bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// One field of a multipart form: a text, or a file's bytes with its file
// name and content type.
struct FormField {
  std::string name;
  std::string value;
  std::optional<std::string> file_name;  // set: a file field
  std::string content_type;              // file fields only
};

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;                  // sent in this order
  std::optional<std::string> body;  // sent as is
  std::vector<FormField> form;      // not empty: a multipart/form-data body (its type and boundary set here)
};

// The cap of a collected body when the caller names none.
inline constexpr std::uint64_t kDefaultBodyLimit = std::uint64_t{1} << 20;

struct Options {
  std::chrono::milliseconds total_timeout{0};    // from sending until the body is read; 0 = none
  std::chrono::milliseconds connect_timeout{0};  // 0 = the library's default
  // Ends a transfer that receives nothing for this long (whole seconds); 0 = never.
  std::chrono::seconds stall_timeout{0};
  // The most body that is read (collected by send(), handed on by stream()).
  std::uint64_t body_limit = kDefaultBodyLimit;
};

struct Response {
  long status = 0;
  Headers headers;  // of the final answer, names as sent
  std::string body;

  // The first value of a header, the name compared without ASCII case.
  std::optional<std::string> header(std::string_view name) const;
  // The body as UTF-8 text, decoded from the charset its Content-Type names
  // (UTF-8 when it names none or one this client does not know); invalid
  // sequences become U+FFFD.
  std::string text() const;
};

enum class ErrorKind {
  Connect,   // could not connect, including a connection time-out
  Timeout,   // the request's own time limit, after connecting
  Refused,   // an address this client does not send to, or an invalid request
  Stopped,   // the caller's stop token ended the transfer
  TooLarge,  // the body was larger than Options::body_limit
  Other,
};

enum class ErrorStage {
  Sending,      // no answer had arrived
  ReadingBody,  // the answer's status and headers had arrived
};

struct Error {
  ErrorKind kind = ErrorKind::Other;
  ErrorStage stage = ErrorStage::Sending;
  std::string text;  // the library's wording
};

using Outcome = tl::expected<Response, Error>;

// Sends a request and collects the whole answer.
Outcome send(const Request& request, const Options& options = {}, std::stop_token stop = {});

// What a streamed answer is handed to, on the calling thread, in order.
struct StreamReceiver {
  // The final answer's status and headers, once. False ends the transfer
  // without reading the body (an error status the caller does not want).
  std::function<bool(const Response& head)> on_head;
  // Each piece of the body as it arrives. False ends the transfer.
  std::function<bool(std::string_view chunk)> on_chunk;
};

// Sends a request and hands the answer to `receiver` instead of collecting
// it. Answers the head (status and headers; empty body) when the body has
// ended or a receiver ended the transfer; fails as send() does (a failure
// while the body arrives has stage ReadingBody; a body past the cap fails
// with TooLarge before the piece that passes it is handed on), and with
// Stopped as soon as `stop` is requested.
Outcome stream(const Request& request, const Options& options, const StreamReceiver& receiver,
               const std::stop_token& stop = {});

// The standard reason phrase of a status code ("Unauthorized" for 401),
// none for a code that has none.
std::optional<std::string_view> reason_phrase(long status);
// "401 Unauthorized"; "599 <unknown status code>" without a standard phrase.
std::string status_text(long status);

Outcome get(std::string url, Headers headers = {}, const Options& options = {});
// POSTs compact JSON; adds "Content-Type: application/json" unless given.
Outcome post_json(std::string url, const Json& body, Headers headers = {}, const Options& options = {});

// Whether this client sends to the address: https, or http to 127.0.0.0/8,
// ::1 or localhost.
bool is_allowed_url(std::string_view url);

// The parts of an absolute URL as libcurl reads it, each as written (not
// percent-decoded); a part the URL does not have is empty. The scheme is in
// lower case, an IPv6 host keeps its brackets, and the path is at least "/".
struct UrlParts {
  std::string scheme, user, password, host, port, path, query, fragment;
};
std::optional<UrlParts> parse_url(std::string_view url);

// Whether a text may stand as a header value: visible ASCII, blanks, tabs
// and bytes from 0x80 up; no other control character.
bool is_valid_header_value(std::string_view value);

}  // namespace mirevak::base::http

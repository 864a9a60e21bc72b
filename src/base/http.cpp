/*
 * Sends one HTTP request through libcurl, blocks the calling thread until it ends, and helps
 * callers read the answer. get and post_json build a Request for send, which collects the body in
 * memory on top of stream; stream checks the address and the headers, sets up the handle and lets
 * run_transfer drive it. While it runs, on_header and on_body share one Transfer on stream's
 * stack, passing the head and then the body to the receiver and noting why they ended a transfer
 * early. Those notes let stream tell a stop, an oversized body and a receiver's own ending from a
 * network failure, which classify sorts. The library must be loaded through curl_library before
 * other curl() calls are made.
 */
#include "base/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/curl_library.h"
#include "base/text.h"
#include "base/thread_stop.h"

namespace mirevak::base::http {

namespace {

struct EasyDeleter {
  void operator()(CURL* h) const { curl().curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl().curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl().curl_mime_free(m); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl().curl_url_cleanup(u); }
};

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating null of the list, so without the second test a null byte
  // would count as a token character.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// Colons, blanks and line breaks are not token characters, so a name that passes cannot end early
// or begin another header line.
bool is_valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!is_token_char(c)) return false;
  return true;
}

// An IPv4 address in 127.0.0.0/8 or the IPv6 loopback address (as the URL
// writes it, in brackets).
bool is_loopback_address(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (host.size() < 2 || host.front() != '[' || host.back() != ']') return false;
  in6_addr v6{};
  const std::string inner = host.substr(1, host.size() - 2);
  return inet_pton(AF_INET6, inner.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Nothing when the URL lacks the part. The text libcurl hands out belongs to the caller, so it is
// copied and then given back through curl_free.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl().curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return std::nullopt;
  std::string out = value;
  curl().curl_free(value);
  return out;
}

// What the callbacks learn about the answer while it arrives.
struct Transfer {
  // Borrowed from stream, as is the receiver; on_header asks it for the status and the headers.
  CURL* easy = nullptr;
  const StreamReceiver* receiver = nullptr;
  std::uint64_t body_limit = 0;
  std::uint64_t received = 0;  // body bytes so far
  // A callback can only tell libcurl to abort, not why. This flag and ended_by_receiver carry the
  // reason to stream, which would otherwise see a plain write error.
  bool too_large = false;
  Response response;          // status and headers; the body goes to the receiver
  bool headers_done = false;  // the final answer's status and headers are in
  bool ended_by_receiver = false;
};

// Counts the bytes and passes them on as they arrive. The chunk points into libcurl's buffer, so a
// receiver that wants to keep it must copy it during the call.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  // received never exceeds body_limit, so the subtraction cannot wrap, while adding length to
  // received could. With a limit of 10 and 8 bytes in, a chunk of 2 passes and a chunk of 3 ends
  // the transfer before the receiver sees any of it.
  if (length > transfer->body_limit - transfer->received) {
    transfer->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->received += length;
  if (transfer->receiver->on_chunk && !transfer->receiver->on_chunk(std::string_view(data, length))) {
    transfer->ended_by_receiver = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

// The final answer's headers as libcurl keeps them, in the order they came.
Headers received_headers(CURL* easy) {
  Headers headers;
  // The request number -1 means the last request of a redirect chain, so headers of the redirects
  // before it are left out.
  for (curl_header* h = nullptr; (h = curl().curl_easy_nextheader(easy, CURLH_HEADER, -1, h));)
    headers.push_back(Header{h->name, h->value});
  return headers;
}

// libcurl reads the header lines itself; the callback only waits for the
// blank line that ends the final answer's headers, then hands the answer's
// head to the receiver (a later failure happened while reading the body).
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // A header line has at least a name and a colon, so only the closing blank line is empty once
  // trimmed. Returning the full length tells libcurl to go on.
  if (!trim_ascii(std::string_view(data, length)).empty()) return length;
  long status = 0;
  curl().curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
  // Interim answers and redirects that will be followed are not the answer.
  curl_header* location = nullptr;
  // A 302 with a Location is passed over and the head of the answer it leads to is reported
  // instead. A 304 without a Location leads nowhere, so it is the final answer itself.
  const bool redirect =
      status >= 300 && status < 400 &&
      curl().curl_easy_header(transfer->easy, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK;
  if (status < 200 || redirect) return length;
  transfer->headers_done = true;
  transfer->response.status = status;
  // Filled in before on_head is called, so the receiver sees the status and headers together; the
  // body is still empty then.
  transfer->response.headers = received_headers(transfer->easy);
  if (transfer->receiver->on_head && !transfer->receiver->on_head(transfer->response)) {
    transfer->ended_by_receiver = true;
    return 0;  // ends the transfer
  }
  return length;
}

// Turns a libcurl failure into the kind and stage callers act on. The text in the handle's error
// buffer is preferred because it is more specific than the fixed sentence for the code.
Error classify(CURLcode code, CURL* easy, const Transfer& transfer, const char* detail) {
  Error error;
  error.text = (detail && *detail) ? detail : curl().curl_easy_strerror(code);
  error.stage = transfer.headers_done ? ErrorStage::ReadingBody : ErrorStage::Sending;
  curl_off_t connected_after = 0;
  curl().curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected_after);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION: error.kind = ErrorKind::Connect; break;
    case CURLE_OPERATION_TIMEDOUT:
      // The total, connect and stall limits all end in this one code. A connect time of 0 means no
      // connection was made, so the failure counts as Connect; once connected, or once headers are
      // in, it is a Timeout.
      error.kind = (connected_after == 0 && !transfer.headers_done) ? ErrorKind::Connect : ErrorKind::Timeout;
      break;
    default: error.kind = ErrorKind::Other;
  }
  return error;
}

struct MultiDeleter {
  void operator()(CURLM* m) const { curl().curl_multi_cleanup(m); }
};

// Runs one prepared transfer until it ends or `stop` or the thread's own
// stop (thread_stop.h) is requested; a stop wakes the wait at once.
// `stopped` tells the two apart.
CURLcode run_transfer(CURL* easy, const std::stop_token& stop, bool& stopped) {
  // Declared outside the block below so that it outlives both stop callbacks. Destroying a
  // stop_callback waits for a call running on another thread, so no wakeup can reach a handle
  // already cleaned up.
  std::unique_ptr<CURLM, MultiDeleter> multi(curl().curl_multi_init());
  if (!multi || curl().curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  {
    const std::stop_token& thread_wide = thread_stop();
    auto wake_transfer = [m = multi.get()] { curl().curl_multi_wakeup(m); };
    // If a stop was requested beforehand, the callback runs right here, and the first check in the
    // loop ends the transfer before anything is sent.
    std::stop_callback wake(stop, wake_transfer);
    std::stop_callback wake_for_thread(thread_wide, wake_transfer);
    int running = 1;
    while (true) {
      if (stop.stop_requested() || thread_wide.stop_requested()) {
        stopped = true;
        break;
      }
      // Does whatever can be done without waiting, calling on_header and on_body on this thread. A
      // failure of the multi handle itself has no transfer code, so a receive error stands for it.
      if (curl().curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        result = CURLE_RECV_ERROR;
        break;
      }
      if (running == 0) break;
      // Waits at most 1000 ms for socket activity. A wakeup that comes between the stop check and
      // this call is remembered and makes the poll return at once, so a stop is not lost in that
      // gap.
      if (curl().curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
        result = CURLE_RECV_ERROR;
        break;
      }
    }
  }
  // The transfer's own result arrives as a message once nothing is running. After a stop there is
  // none to wait for, and result stays CURLE_OK, so the caller must look at stopped first.
  if (!stopped && result == CURLE_OK) {
    int left = 0;
    while (CURLMsg* message = curl().curl_multi_info_read(multi.get(), &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
    }
  }
  // The easy handle belongs to the caller, so it is detached before the multi handle is cleaned
  // up; this also happens after a stop or a failure.
  curl().curl_multi_remove_handle(multi.get(), easy);
  return result;
}

// For requests turned down before anything is sent.
Error refused(std::string text) { return Error{ErrorKind::Refused, ErrorStage::Sending, std::move(text)}; }

}  // namespace

// The first header of that name wins: of two Set-Cookie lines only the earlier is returned, and
// the rest must be read from headers.
std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& h : headers)
    if (equals_ignore_ascii_case(h.name, name)) return h.value;
  return std::nullopt;
}

std::optional<UrlParts> parse_url(std::string_view url) {
  if (!curl_library()) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl().curl_url());
  if (!parsed) return std::nullopt;
  // Without flags libcurl wants a scheme in the URL and refuses one that has none. The copy is
  // needed because a string_view need not end in a null.
  if (curl().curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return std::nullopt;
  // A missing part becomes an empty string. Parts come as the URL writes them, with percent
  // escapes left in, and a port that is not written stays empty rather than becoming the scheme's
  // default.
  auto part = [&](CURLUPart which) { return url_part(parsed.get(), which).value_or(std::string()); };
  UrlParts parts;
  parts.scheme = ascii_lowercase(part(CURLUPART_SCHEME));
  parts.user = part(CURLUPART_USER);
  parts.password = part(CURLUPART_PASSWORD);
  parts.host = part(CURLUPART_HOST);
  parts.port = part(CURLUPART_PORT);
  parts.path = part(CURLUPART_PATH);
  parts.query = part(CURLUPART_QUERY);
  parts.fragment = part(CURLUPART_FRAGMENT);
  return parts;
}

bool is_allowed_url(std::string_view url) {
  const auto parts = parse_url(url);
  if (!parts || parts->host.empty()) return false;
  if (parts->scheme == "https") return true;
  if (parts->scheme != "http") return false;
  return is_loopback_address(parts->host) || equals_ignore_ascii_case(parts->host, "localhost");
}

bool is_valid_header_value(std::string_view value) {
  // unsigned char matters: where char is signed, the bytes of UTF-8 text would be negative, fall
  // below 0x20 and be refused. Carriage return and line feed are refused here, so a value cannot
  // start a header line of its own. An empty value is valid.
  for (unsigned char c : value) {
    if (c == '\t') continue;
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// Success means an answer came in, whatever its status, so a 404 is a Response and not an Error.
// Its body is left empty, since the bytes went to the receiver, and an ending the receiver asked
// for counts as success too.
Outcome stream(const Request& request, const Options& options, const StreamReceiver& receiver,
               const std::stop_token& stop) {
  if (auto loaded = curl_library(); !loaded)
    return tl::unexpected(Error{ErrorKind::Other, ErrorStage::Sending, loaded.error().display()});
  if (!is_allowed_url(request.url)) return tl::unexpected(refused("refused to send to this address: " + request.url));
  for (const auto& h : request.headers) {
    // The value is not echoed: it may be a credential.
    if (!is_valid_header_name(h.name) || !is_valid_header_value(h.value))
      return tl::unexpected(refused("invalid header: " + h.name));
  }

  std::unique_ptr<CURL, EasyDeleter> easy(curl().curl_easy_init());
  if (!easy) return tl::unexpected(Error{ErrorKind::Other, ErrorStage::Sending, "cannot create an HTTP handle"});
  CURL* h = easy.get();
  char detail[CURL_ERROR_SIZE] = {};
  Transfer transfer;
  transfer.easy = h;
  transfer.receiver = &receiver;
  transfer.body_limit = options.body_limit;

  curl().curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl().curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a program with
  // several threads.
  curl().curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl().curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl().curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // is_allowed_url sees only the first address, so this option guards the ones that follow. A
  // redirect to plain http fails, also when it points at this machine.
  curl().curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl().curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl().curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // A limit of zero or less leaves libcurl's own default in place; the same holds for the two
  // limits below.
  if (options.total_timeout.count() > 0)
    curl().curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(options.total_timeout.count()));
  if (options.connect_timeout.count() > 0)
    curl().curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(options.connect_timeout.count()));
  // Ends the transfer when it stays below 1 byte per second for that long. This option counts in
  // seconds, while the two above count in milliseconds.
  if (options.stall_timeout.count() > 0) {
    curl().curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl().curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(options.stall_timeout.count()));
  }
  curl().curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl().curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl().curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl().curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

  std::unique_ptr<curl_mime, MimeDeleter> mime;
  // A form takes precedence: when it has fields, request.body is ignored.
  if (!request.form.empty()) {
    mime.reset(curl().curl_mime_init(h));
    for (const auto& field : request.form) {
      curl_mimepart* part = curl().curl_mime_addpart(mime.get());
      curl().curl_mime_name(part, field.name.c_str());
      // The size is given explicitly, so a field may hold null bytes.
      curl().curl_mime_data(part, field.value.data(), field.value.size());
      if (field.file_name) {
        curl().curl_mime_filename(part, field.file_name->c_str());
        if (curl().curl_mime_type(part, field.content_type.c_str()) != CURLE_OK)
          return tl::unexpected(refused("invalid content type: " + field.content_type));
      }
    }
    curl().curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    // Setting a form or a body makes the request a POST; this replaces only the verb and leaves
    // the way the body is sent as it is.
    if (request.method != "POST") curl().curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.body) {
    curl().curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
    // libcurl keeps this pointer and does not copy the bytes. request outlives the transfer
    // because stream returns only after it has ended.
    curl().curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
    if (request.method != "POST") curl().curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "GET") {
    curl().curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
    // An empty body still says so ("Content-Length: 0"); without it a server
    // waits for a body that never comes.
    curl().curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    curl().curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    if (request.method != "POST") curl().curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else {
    curl().curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  // libcurl does not copy the list either, so it has to live until run_transfer returns.
  std::unique_ptr<curl_slist, ListDeleter> headers;
  auto add_header = [&headers](const std::string& line) {
    // The call returns the head of the grown list, or null with the old list untouched. Ownership
    // is released before the reset because the head is usually the same pointer, and reset would
    // otherwise free the list still in use.
    curl_slist* grown = curl().curl_slist_append(headers.get(), line.c_str());
    if (grown) {
      (void)headers.release();
      headers.reset(grown);
    }
  };
  bool has_expect = false;
  for (const auto& hd : request.headers) {
    has_expect = has_expect || equals_ignore_ascii_case(hd.name, "Expect");
    // "Name;" is how an empty value is sent.
    add_header(hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value);
  }
  // No "Expect: 100-continue" round trip before large bodies.
  if (!has_expect) add_header("Expect:");
  curl().curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  bool stopped = false;
  CURLcode code = run_transfer(h, stop, stopped);
  // The order of these checks matters. A stopped transfer comes back with CURLE_OK, and an
  // oversized body shows up as a write error, so both are settled before the code is read.
  if (stopped) {
    const auto stage = transfer.headers_done ? ErrorStage::ReadingBody : ErrorStage::Sending;
    return tl::unexpected(Error{ErrorKind::Stopped, stage, "the transfer was stopped"});
  }
  if (transfer.too_large) {
    return tl::unexpected(Error{ErrorKind::TooLarge, ErrorStage::ReadingBody,
                                "the answer's body is larger than " + std::to_string(options.body_limit) + " bytes"});
  }
  if (code != CURLE_OK && !transfer.ended_by_receiver) return tl::unexpected(classify(code, h, transfer, detail));
  long status = 0;
  curl().curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status != 0) transfer.response.status = status;
  // A member of a local variable is not moved implicitly on return, hence the explicit move.
  return std::move(transfer.response);
}

// The receiver holds a reference to body, which is fine because stream blocks until the last chunk
// is in. On failure the part collected so far is dropped; on_head stays unset, which on_header
// allows for.
Outcome send(const Request& request, const Options& options, std::stop_token stop) {
  std::string body;
  StreamReceiver collect;
  collect.on_chunk = [&body](std::string_view chunk) {
    body.append(chunk);
    return true;
  };
  auto response = stream(request, options, collect, std::move(stop));
  if (response) response->body = std::move(body);
  return response;
}

Outcome get(std::string url, Headers headers, const Options& options) {
  Request request;
  request.method = "GET";
  request.url = std::move(url);
  request.headers = std::move(headers);
  return send(request, options);
}

Outcome post_json(std::string url, const Json& body, Headers headers, const Options& options) {
  Request request;
  request.method = "POST";
  request.url = std::move(url);
  bool typed = false;
  // A content type from the caller wins, however its name is capitalised; adding the default
  // regardless would send two.
  for (const auto& h : headers) typed = typed || equals_ignore_ascii_case(h.name, "Content-Type");
  if (!typed) headers.push_back(Header{"Content-Type", "application/json"});
  request.headers = std::move(headers);
  request.body = json::dump_compact(body);
  return send(request, options);
}

// Nothing for a status not listed here. The views point at string literals, so they stay valid for
// the whole run.
std::optional<std::string_view> reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return std::nullopt;
  }
}

// 404 gives "404 Not Found", and 299, which has no phrase above, gives "299 <unknown status
// code>".
std::string status_text(long status) {
  return std::to_string(status) + " " + std::string(reason_phrase(status).value_or("<unknown status code>"));
}

namespace {

// The charset parameter of a Content-Type value, without quotes.
std::optional<std::string> charset_of(std::string_view content_type) {
  // For text/html; Charset="ISO-8859-1" the search stops at index 9, the parameter after it is
  // trimmed and split at the equals sign, the name matches in any case and the quotes are cut off,
  // leaving ISO-8859-1.
  std::size_t at = 0;
  while ((at = content_type.find(';', at)) != std::string_view::npos) {
    ++at;
    auto end = content_type.find(';', at);
    auto param = trim_ascii(content_type.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    auto eq = param.find('=');
    if (eq == std::string_view::npos || !equals_ignore_ascii_case(trim_ascii(param.substr(0, eq)), "charset")) continue;
    auto value = trim_ascii(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // An empty value does not end the search; a later charset parameter may still give one.
    if (!value.empty()) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

// The body as UTF-8. Without a charset, or with one ICU does not know, the bytes are read as UTF-8
// by lossy_utf8, so a strange header does not make the call fail.
std::string Response::text() const {
  auto charset = charset_of(header("Content-Type").value_or(""));
  if (!charset || equals_ignore_ascii_case(*charset, "utf-8") || equals_ignore_ascii_case(*charset, "utf8"))
    return lossy_utf8(body);
  UErrorCode icu_status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(charset->c_str(), &icu_status);
  if (U_FAILURE(icu_status) || !converter) return lossy_utf8(body);
  std::unique_ptr<UConverter, void (*)(UConverter*)> owned(converter, ucnv_close);
  icu::UnicodeString decoded;
  const char* source = body.data();
  const char* source_end = body.data() + body.size();
  std::vector<UChar> buffer(4096);
  while (true) {
    UChar* target = buffer.data();
    // ICU functions do nothing when handed a status that already holds a failure, so the overflow
    // of the round before has to be cleared.
    icu_status = U_ZERO_ERROR;
    // ICU moves source forward itself, so each round goes on where the last one stopped. A body of
    // 10000 ISO-8859-1 bytes takes three rounds of 4096, 4096 and 1808 units. Flush is true
    // because the whole body is at hand and no more input will follow.
    ucnv_toUnicode(converter, &target, buffer.data() + buffer.size(), &source, source_end, nullptr, true, &icu_status);
    decoded.append(buffer.data(), static_cast<int32_t>(target - buffer.data()));
    // A full buffer is the one status that means more is to come. Any other ends the loop, and
    // after a real error the text decoded so far is still returned.
    if (icu_status == U_BUFFER_OVERFLOW_ERROR) continue;
    break;
  }
  std::string out;
  decoded.toUTF8String(out);
  return out;
}

}  // namespace mirevak::base::http

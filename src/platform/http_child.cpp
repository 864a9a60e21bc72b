/*
 * Sends an HTTP GET from a second process and brings its outcome back over pipes, with both ends
 * of the exchange here. In the parent, get_in_child writes the options as one JSON line, waits for
 * the child to end and turns its output back into an http::Outcome. In the child, serve_http_child
 * reads that line, performs the request and writes a JSON head line followed by the raw body.
 * request_line pairs with parse_request and outcome_line with read_outcome, so a key or unit
 * changed in one must change in the other.
 */
#include "platform/http_child.h"
#include "base/cause.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "base/fd_write.h"
#include "base/json.h"
#include "base/text.h"
#include "platform/child_run.h"
#include "platform/platform_refusals.h"

namespace mirevak::platform {

namespace {

namespace http = base::http;

// Room for the outcome's line beside the body.
constexpr std::size_t kHeadLineRoom = std::size_t{1} << 20;
// Beyond the request's own limits: the child's start and its answer's way back.
constexpr std::chrono::seconds kChildOverhead{10};
// The request line the child reads at most; a real one is a few hundred bytes.
constexpr std::size_t kRequestLineLimit = std::size_t{64} * 1024;

// The failure texts reach the user inside the callers' own ones.
http::Error child_failure(std::string text) {
  return http::Error{http::ErrorKind::Other, http::ErrorStage::Sending, std::move(text)};
}

Json request_line(const std::string& url, const http::Options& options) {
  return Json{{"url", url},
              {"totalMs", options.total_timeout.count()},
              {"connectMs", options.connect_timeout.count()},
              {"stallSeconds", options.stall_timeout.count()},
              {"bodyLimit", options.body_limit}};
}

// The kind and stage travel as the enumerators' integer values, which read_outcome casts back. The
// body is left out here because it follows the line as raw bytes, with no JSON escaping.
Json outcome_line(const http::Outcome& outcome) {
  if (!outcome) {
    return Json{{"error",
                 {{"kind", static_cast<int>(outcome.error().kind)},
                  {"stage", static_cast<int>(outcome.error().stage)},
                  {"text", outcome.error().text}}}};
  }
  Json headers = Json::array();
  for (const auto& header : outcome->headers) headers.push_back(Json::array({header.name, header.value}));
  return Json{{"status", outcome->status}, {"headers", std::move(headers)}};
}

// A field of the child's answer that holds a small whole number; 0 when it
// holds anything else.
int small_number(const Json& object, const char* key) {
  // Values outside 0 to 999 become 0 instead of being cut to fit: 404 stays 404, while 1000, -1
  // and the string "200" all give 0.
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return 0;
  const auto value = it->get<std::int64_t>();
  return value >= 0 && value <= 999 ? static_cast<int>(value) : 0;
}

http::Outcome read_outcome(const std::string& out, std::uint64_t body_limit) {
  // Compact JSON escapes line breaks inside strings, so the first raw newline ends the head, and
  // later ones belong to the body. Output of a head line followed by "a\nb" yields the body "a\nb"
  // unchanged.
  const auto end_of_line = out.find('\n');
  if (end_of_line == std::string::npos) return tl::unexpected(child_failure(std::string(kChildNoAnswerText)));
  // With exceptions turned off, a parse failure gives a discarded value, which is not an object
  // and so is caught by the next check.
  const Json head = Json::parse(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(end_of_line), nullptr, false);
  if (!head.is_object()) return tl::unexpected(child_failure(std::string(kChildAnswerUnreadableText)));
  if (const auto error = head.find("error"); error != head.end() && error->is_object()) {
    const auto text = error->find("text");
    return tl::unexpected(http::Error{static_cast<http::ErrorKind>(small_number(*error, "kind")),
                                      static_cast<http::ErrorStage>(small_number(*error, "stage")),
                                      text != error->end() && text->is_string() ? text->get<std::string>() : ""});
  }
  http::Response response;
  response.status = small_number(head, "status");
  if (const auto headers = head.find("headers"); headers != head.end() && headers->is_array()) {
    for (const Json& pair : *headers) {
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
        response.headers.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
    }
  }
  response.body = out.substr(end_of_line + 1);
  // The run's output limit includes kHeadLineRoom, and a short head leaves most of that to the
  // body. With a limit of 1000 bytes a much larger body could still arrive, so the exact limit is
  // checked here.
  if (response.body.size() > body_limit) return tl::unexpected(child_failure(std::string(kChildAnswerTooLargeText)));
  return response;
}

// One line of standard input, without its end; what follows it is not read.
tl::expected<std::string, std::string> read_request_line() {
  std::string line;
  char c = 0;
  for (;;) {
    // Reading single bytes leaves whatever follows the newline unread. End of input also ends the
    // line, so a last line without a newline is accepted.
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    // Tested before the append: a line of exactly 65536 bytes passes, and one more byte before the
    // newline is refused.
    if (line.size() == kRequestLineLimit) return tl::unexpected(std::string(kRequestLineTooLongText));
    line += c;
  }
  if (line.empty()) return tl::unexpected(std::string(kNoRequestLineText));
  return line;
}

struct ChildRequest {
  std::string url;
  http::Options options;
};

// A field that is absent keeps `value`; one that is present must be a whole
// number from 0 up.
bool read_count(const Json& request, const char* key, std::uint64_t& value) {
  const auto it = request.find(key);
  if (it == request.end()) return true;
  // The unsigned case comes first because a value above the signed 64-bit maximum would turn
  // negative in the signed check below and be refused.
  if (it->is_number_unsigned()) {
    value = it->get<std::uint64_t>();
    return true;
  }
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
    value = static_cast<std::uint64_t>(it->get<std::int64_t>());
    return true;
  }
  return false;
}

tl::expected<ChildRequest, std::string> parse_request(const std::string& line) {
  const Json request = Json::parse(line, nullptr, false);
  if (!request.is_object()) return tl::unexpected(std::string(kRequestLineNotObjectText));
  const auto url = request.find("url");
  if (url == request.end() || !url->is_string()) return tl::unexpected(std::string(kUrlNotTextText));
  // Durations beyond a day are no one's request; the cap keeps the
  // conversions below in range.
  constexpr std::uint64_t kLongest = std::uint64_t{24} * 3600 * 1000;
  // These are the values for absent fields: the durations stay 0 and the body limit keeps its
  // default.
  std::uint64_t total_ms = 0, connect_ms = 0, stall_seconds = 0, body_limit = http::kDefaultBodyLimit;
  for (const auto& [key, value] : {std::pair<const char*, std::uint64_t*>{"totalMs", &total_ms},
                                   {"connectMs", &connect_ms},
                                   {"stallSeconds", &stall_seconds},
                                   {"bodyLimit", &body_limit}}) {
    if (!read_count(request, key, *value)) return tl::unexpected(fmt::format(kFieldNotCountText, key));
  }
  // kLongest is 86,400,000 ms, so stall_seconds is held against 86,400. Exactly one day still
  // passes.
  if (total_ms > kLongest || connect_ms > kLongest || stall_seconds > kLongest / 1000) {
    return tl::unexpected(std::string(kLimitOverDayText));
  }
  ChildRequest parsed;
  parsed.url = url->get<std::string>();
  parsed.options.total_timeout = std::chrono::milliseconds(total_ms);
  parsed.options.connect_timeout = std::chrono::milliseconds(connect_ms);
  parsed.options.stall_timeout = std::chrono::seconds(stall_seconds);
  parsed.options.body_limit = body_limit;
  return parsed;
}

// A GET whose body is read only after a success status: an error answer
// says its status, however large the page that comes with it.
http::Outcome get_status_first(const std::string& url, const http::Options& options) {
  std::string body;
  http::StreamReceiver receiver;
  // Answering false for a 404 ends the transfer at the head, so the body stays empty while the
  // status and headers are kept.
  receiver.on_head = [](const http::Response& head) { return head.status >= 200 && head.status <= 299; };
  receiver.on_chunk = [&body](std::string_view chunk) {
    body.append(chunk);
    return true;
  };
  auto outcome = http::stream(http::Request{.method = "GET", .url = url}, options, receiver);
  if (outcome) outcome->body = std::move(body);
  return outcome;
}

}  // namespace

http::Outcome get_in_child(const std::filesystem::path& program, const std::string& url, const http::Options& options) {
  ChildRun run;
  run.program = program;
  run.args = {std::string(kHttpChildFlag)};
  run.input = json::dump_compact(request_line(url, options)) + "\n";
  // The limit is capped before the room is added so that the sum cannot wrap: a body limit of
  // SIZE_MAX gives SIZE_MAX, not a tiny number.
  run.output_limit =
      static_cast<std::size_t>(std::min<std::uint64_t>(options.body_limit, SIZE_MAX - kHeadLineRoom)) + kHeadLineRoom;
  // A total timeout of 0 sets no time limit on the run. Otherwise 30 s in total and 5 s to connect
  // give the child 45 s, so its own timeout can expire first and be reported as an ordinary
  // outcome.
  if (options.total_timeout.count() > 0) {
    run.time_limit = options.total_timeout + options.connect_timeout +
                     std::chrono::duration_cast<std::chrono::milliseconds>(kChildOverhead);
  }
  auto output = run_to_end(run);
  if (!output) return tl::unexpected(child_failure(base::with_cause(kChildUnstartableText, output.error().display())));
  if (output->timed_out) return tl::unexpected(child_failure(std::string(kChildTimedOutText)));
  if (output->signal) {
    // sigabbrev_np returns null for a signal number it does not know, hence the text without a
    // name.
    const char* name = ::sigabbrev_np(*output->signal);
    return tl::unexpected(child_failure(name ? fmt::format(kChildNamedSignalText, *output->signal, name)
                                             : fmt::format(kChildSignalText, *output->signal)));
  }
  // An absent exit code also compares unequal to 0 and is reported as -1.
  if (output->exit_code != 0) {
    return tl::unexpected(child_failure(base::with_cause(fmt::format(kChildExitText, output->exit_code.value_or(-1)),
                                                         base::peer_excerpt(output->err))));
  }
  return read_outcome(output->out, options.body_limit);
}

int serve_http_child() {
  auto answer = [](const http::Outcome& outcome) {
    const std::string head = json::dump_compact(outcome_line(outcome)) + "\n";
    // A failed write gives status 1, which makes get_in_child discard the output, so a body cut
    // short is not taken for a whole one.
    return base::write_all(STDOUT_FILENO, head) == 0 && (!outcome || base::write_all(STDOUT_FILENO, outcome->body) == 0)
               ? 0
               : 1;
  };
  // Refusals go out through answer as well and end with status 0, since the parent reads the
  // outcome only after that status.
  auto refuse = [&answer](const std::string& why) {
    return answer(tl::unexpected(http::Error{http::ErrorKind::Refused, http::ErrorStage::Sending,
                                             base::with_cause(kChildRequestInvalidText, why)}));
  };
  auto line = read_request_line();
  if (!line) return refuse(line.error());
  auto request = parse_request(*line);
  if (!request) return refuse(request.error());
  return answer(get_status_first(request->url, request->options));
}

}  // namespace mirevak::platform

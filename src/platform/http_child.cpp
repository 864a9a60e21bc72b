#include "platform/http_child.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>

#include "base/json.h"
#include "platform/child_run.h"

namespace mirevak::platform {

namespace {

namespace http = base::http;

// Room for the outcome's line beside the body.
constexpr std::size_t kHeadLineRoom = std::size_t{1} << 20;
// Beyond the request's own limits: the child's start and its answer's way back.
constexpr std::chrono::seconds kChildOverhead{10};

http::Error child_failure(std::string text) {
  return http::Error{http::ErrorKind::Other, http::ErrorStage::Sending, "the request's helper process " + text};
}

Json request_line(const std::string& url, const http::Options& options) {
  return Json{{"url", url},
              {"totalMs", options.total_timeout.count()},
              {"connectMs", options.connect_timeout.count()},
              {"stallSeconds", options.stall_timeout.count()},
              {"bodyLimit", options.body_limit}};
}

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

http::Outcome read_outcome(const std::string& out, std::uint64_t body_limit) {
  const auto end_of_line = out.find('\n');
  if (end_of_line == std::string::npos) return tl::unexpected(child_failure("gave no answer"));
  const Json head = Json::parse(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(end_of_line), nullptr, false);
  if (!head.is_object()) return tl::unexpected(child_failure("gave an unreadable answer"));
  if (const auto error = head.find("error"); error != head.end() && error->is_object()) {
    return tl::unexpected(http::Error{static_cast<http::ErrorKind>(error->value("kind", 0)),
                                      static_cast<http::ErrorStage>(error->value("stage", 0)),
                                      error->value("text", std::string())});
  }
  http::Response response;
  response.status = head.value("status", 0L);
  if (const auto headers = head.find("headers"); headers != head.end() && headers->is_array()) {
    for (const Json& pair : *headers) {
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
        response.headers.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
    }
  }
  response.body = out.substr(end_of_line + 1);
  if (response.body.size() > body_limit) return tl::unexpected(child_failure("answered more than the body limit"));
  return response;
}

bool write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

http::Outcome get_in_child(const std::filesystem::path& program, const std::string& url, const http::Options& options) {
  ChildRun run;
  run.program = program;
  run.args = {std::string(kHttpChildFlag)};
  run.input = json::dump_compact(request_line(url, options)) + "\n";
  run.output_limit =
      static_cast<std::size_t>(std::min<std::uint64_t>(options.body_limit, SIZE_MAX - kHeadLineRoom)) + kHeadLineRoom;
  if (options.total_timeout.count() > 0) {
    run.time_limit = options.total_timeout + options.connect_timeout +
                     std::chrono::duration_cast<std::chrono::milliseconds>(kChildOverhead);
  }
  auto output = run_to_end(run);
  if (!output) return tl::unexpected(child_failure("could not start: " + output.error().display()));
  if (output->timed_out) return tl::unexpected(child_failure("did not finish in time"));
  if (output->exit_code != 0) {
    return tl::unexpected(child_failure(output->signal ? "was ended by signal " + std::to_string(*output->signal)
                                                       : "failed: " + output->err));
  }
  return read_outcome(output->out, options.body_limit);
}

int serve_http_child() {
  const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  const Json request = Json::parse(input, nullptr, false);
  if (!request.is_object() || !request.contains("url") || !request["url"].is_string()) {
    std::fputs("expected one request line\n", stderr);
    return 2;
  }
  http::Options options;
  options.total_timeout = std::chrono::milliseconds(request.value("totalMs", 0L));
  options.connect_timeout = std::chrono::milliseconds(request.value("connectMs", 0L));
  options.stall_timeout = std::chrono::seconds(request.value("stallSeconds", 0L));
  options.body_limit = request.value("bodyLimit", http::kDefaultBodyLimit);
  const auto outcome = http::send(http::Request{.method = "GET", .url = request["url"].get<std::string>()}, options);
  const std::string head = json::dump_compact(outcome_line(outcome)) + "\n";
  return write_all(head) && (!outcome || write_all(outcome->body)) ? 0 : 1;
}

}  // namespace mirevak::platform

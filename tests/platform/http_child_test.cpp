// A GET sent from a child of the program's own answers what the same GET
// sent in-process answers: status, headers, body bytes, and each kind of
// failure.

#include "platform/http_child.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_service.h"

namespace mirevak::platform {
namespace {

namespace http = base::http;
using testing::FakeService;
using testing::ScriptedReply;

// Error texts name the milliseconds a transfer took.
std::string without_digits(std::string text) {
  std::erase_if(text, [](char c) { return c >= '0' && c <= '9'; });
  return text;
}

TEST(HttpChild, AnswersAsTheRequestSentHereAnswers) {
  FakeService service;
  std::string binary_body = "first line\n";
  binary_body += std::string("\0\xff\xfe\n", 4);
  service.reply("GET", "/manifest", ScriptedReply{200, binary_body, "application/octet-stream"});
  service.reply("GET", "/large", ScriptedReply{200, std::string(64, 'x'), "text/plain"});
  service.reply("GET", "/slow", ScriptedReply{200, "late", "text/plain", std::chrono::milliseconds(1500)});
  int closed_port = 0;
  {
    FakeService gone;
    closed_port = gone.port();
  }
  http::Options small;
  small.body_limit = 16;
  http::Options short_wait;
  short_wait.total_timeout = std::chrono::milliseconds(200);
  struct Case {
    const char* name;
    std::string url;
    http::Options options;
  };
  const Case cases[] = {
      {"a body with a blank line and bytes that are not text", service.base_url() + "/manifest", {}},
      {"an error status", service.base_url() + "/missing", {}},
      {"a body past its cap", service.base_url() + "/large", small},
      {"the request's own time limit", service.base_url() + "/slow", short_wait},
      {"nobody listening", "http://127.0.0.1:" + std::to_string(closed_port) + "/", {}},
      {"an address this client does not send to", "http://example.com/", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto here = http::send(http::Request{.method = "GET", .url = c.url}, c.options);
    const auto apart = get_in_child(MV_BINARY_PATH, c.url, c.options);
    ASSERT_EQ(apart.has_value(), here.has_value()) << (apart ? "" : apart.error().text);
    if (here) {
      EXPECT_EQ(apart->status, here->status);
      EXPECT_EQ(apart->body, here->body);
      EXPECT_EQ(apart->header("Content-Type"), here->header("Content-Type"));
    } else {
      EXPECT_EQ(apart.error().kind, here.error().kind);
      EXPECT_EQ(apart.error().stage, here.error().stage);
      EXPECT_EQ(without_digits(apart.error().text), without_digits(here.error().text));
    }
  }
}

TEST(HttpChild, AChildThatIsNotTheProgramIsAFailureThatSaysSo) {
  for (const char* program : {"/bin/true", "/bin/false", "/nonexistent/program"}) {
    SCOPED_TRACE(program);
    const auto outcome = get_in_child(program, "http://127.0.0.1:1/", {});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, http::ErrorKind::Other);
    EXPECT_NE(outcome.error().text.find("helper process"), std::string::npos) << outcome.error().text;
  }
}

}  // namespace
}  // namespace mirevak::platform

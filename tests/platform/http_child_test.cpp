// A GET sent from a child of the program's own answers what the same GET
// sent in-process answers: status, headers, body bytes, and each kind of
// failure.

#include "platform/http_child.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "fakes/fake_service.h"
#include "platform/child_run.h"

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
      // An error status comes without its page.
      EXPECT_EQ(apart->body, here->status == 200 ? here->body : "");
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
    EXPECT_TRUE(outcome.error().text.starts_with("请求子进程")) << outcome.error().text;
  }
}

// An error status is the answer, however large the page that comes with it.
TEST(HttpChild, AnErrorStatusIsAnsweredBeforeItsBodyIsWeighed) {
  FakeService service;
  service.reply("GET", "/gone", ScriptedReply{404, std::string(std::size_t{4} << 20, 'x'), "text/html"});
  http::Options small;
  small.body_limit = 1024;
  const auto outcome = get_in_child(MV_BINARY_PATH, service.base_url() + "/gone", small);
  ASSERT_TRUE(outcome) << outcome.error().text;
  EXPECT_EQ(outcome->status, 404);
}

// The child reads one line of at most 64 KiB and answers whatever it is
// given with one outcome line; it never aborts.
TEST(HttpChild, EveryBadRequestLineIsAnsweredWithAnErrorLine) {
  // The child stops reading after its line's limit; writing the rest must
  // fail with EPIPE here, as it does in the program, not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  const std::string url = "\"url\":\"http://127.0.0.1:1/\"";
  struct Case {
    std::string input;
    std::string says;
  };
  const Case cases[] = {
      {"", "没有请求行"},
      {"not json\n", "请求行不是 JSON 对象"},
      {"[1,2]\n", "请求行不是 JSON 对象"},
      {"{\"url\":5}\n", "url 不是文本"},
      {"{" + url + ",\"totalMs\":\"5\"}\n", "totalMs 不是非负整数"},
      {"{" + url + ",\"connectMs\":-1}\n", "connectMs 不是非负整数"},
      {"{" + url + ",\"stallSeconds\":1.5}\n", "stallSeconds 不是非负整数"},
      {"{" + url + ",\"bodyLimit\":null}\n", "bodyLimit 不是非负整数"},
      {"{" + url + ",\"totalMs\":18446744073709551615}\n", "时限超过一天"},
      // Past the line's limit, and far more after it: not read whole.
      {"{\"url\":\"" + std::string(std::size_t{8} << 20, 'a') + "\"}\n", "请求行超过 64 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const auto run =
        run_to_end(ChildRun{.program = MV_BINARY_PATH, .args = {std::string(kHttpChildFlag)}, .input = c.input});
    ASSERT_TRUE(run) << run.error().display();
    EXPECT_EQ(run->exit_code, 0) << run->err;
    const auto end = run->out.find('\n');
    ASSERT_NE(end, std::string::npos) << run->out;
    const Json line = Json::parse(run->out.substr(0, end), nullptr, false);
    ASSERT_TRUE(line.is_object()) << run->out;
    EXPECT_EQ(line["error"]["text"], "收到的请求无效: " + c.says);
    EXPECT_EQ(end + 1, run->out.size());
  }
}

}  // namespace
}  // namespace mirevak::platform

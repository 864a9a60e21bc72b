// Peers that misbehave, through the running program: answers far larger than
// any real one, an agent that writes an endless line or never answers its
// start-up requests, member requests that hang while the store is used, and
// files at the program's own state paths that are not files. Each ends with
// a clear, short error (never the peer's text whole) and the program keeps
// serving.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fake_codex_turns.h"
#include "fakes/fake_service.h"
#include "headless_process.h"
#include "platform/wire_session.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using store::testing::exec;
using store::testing::raw_connection;
using testing::envelope;
using testing::FakeService;
using testing::ScriptedReply;

// Everything the program logged so far.
std::string log_text(const fs::path& config_dir) {
  std::string text;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(config_dir / "logs", ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    text += std::string(std::istreambuf_iterator<char>(in), {});
  }
  return text;
}

// The longest line of a text.
std::size_t longest_line(const std::string& text) {
  std::size_t longest = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) longest = std::max(longest, line.size());
  return longest;
}

// Errors and log lines carry a peer's first characters, not its text.
constexpr std::size_t kShortText = 2000;

class PeerLimitsTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> member_env() const {
    return {{"MIREVAK_API_BASE_URL", service.base_url()},
            {"MIREVAK_GATEWAY_MODELS_URL", service.base_url() + "/api/models"},
            {"MIREVAK_LOCAL_DEV", ""}};
  }

  static Json login_args() { return {{"payload", {{"username", "li"}, {"password", "pw"}}}}; }

  store::testing::TempDir home;
  FakeService service;
};

TEST_F(PeerLimitsTest, OversizedAndGarbageAnswersEndInAShortError) {
  struct Case {
    const char* name;
    int status;
    std::size_t size;
    std::string starts;
  };
  const Case cases[] = {
      // Past the member service's cap: the body is not even read whole.
      {"huge", 200, std::size_t{64} << 20, "读取响应失败: "},
      {"error status", 500, 100000, "HTTP 500: xxx"},
      {"not an envelope", 200, 100000, "解析响应失败: "},
  };
  HeadlessProcess process(home.path(), member_env());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.set_reply("POST", "/member/auth/login", ScriptedReply{c.status, std::string(c.size, 'x'), "text/plain"});
    Reply reply = process.request("mirevak_auth_login", login_args());
    ASSERT_FALSE(reply.ok);
    EXPECT_TRUE(reply.error.starts_with(c.starts)) << reply.error.substr(0, 300);
    EXPECT_LT(reply.error.size(), kShortText);
    if (c.size < (std::size_t{4} << 20)) {
      EXPECT_NE(reply.error.find(std::to_string(c.size) + " bytes"), std::string::npos);
    }
  }
  EXPECT_EQ(process.close_input_and_wait(), 0);
  EXPECT_LT(longest_line(log_text(process.config_dir())), kShortText);
}

// Member requests wait on the network, never on the threads the store
// needs: with more hung sign-ins than the store has threads, a store command
// is answered while they all still wait.
TEST_F(PeerLimitsTest, HungMemberRequestsDoNotHoldUpTheStore) {
  ScriptedReply slow = envelope(500, "busy");
  slow.delay = std::chrono::seconds(4);
  service.set_reply("POST", "/member/auth/login", slow);
  HeadlessProcess process(home.path(), member_env());
  ASSERT_TRUE(process.request("project_list_conversations", {{"projectId", "p"}}).ok);

  constexpr int kHung = 12;
  for (int i = 0; i < kHung; ++i) process.send("login-" + std::to_string(i), "mirevak_auth_login", login_args());
  ASSERT_TRUE(service.wait_for_requests(8));
  Reply listed = process.request("project_list_conversations", {{"projectId", "p"}});
  EXPECT_TRUE(listed.ok) << listed.error;
  for (const auto& line : process.lines())
    EXPECT_EQ(line.find("\"login-"), std::string::npos) << "a sign-in ended before the store answered: " << line;

  for (int i = 0; i < kHung; ++i) EXPECT_FALSE(process.answer("login-" + std::to_string(i)).ok);
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

// A request hung on its peer when the input ends is answered as abandoned
// once nothing has been answered for the grace, and the program then exits
// at once: its exit ends the request's transfer rather than waiting for the
// request's own 30 s limit (which would come 20 s after the grace).
TEST_F(PeerLimitsTest, AtTheEndOfInputAHungRequestIsAbandonedAndTheExitDoesNotWaitForIt) {
  // The answer's head comes, its body never: the peer holds it open.
  ScriptedReply hung{200, "", "application/json"};
  hung.hold_open = true;
  service.set_reply("POST", "/member/auth/login", hung);
  HeadlessProcess process(home.path(), member_env());
  process.send("login", "mirevak_auth_login", login_args());
  ASSERT_TRUE(service.wait_for_requests(1));
  // The grace (10 s) and a wide margin, but less than the request's limit.
  EXPECT_EQ(process.close_input_and_wait(std::chrono::seconds(25)), 1);
  const Reply login = process.answer("login");
  EXPECT_FALSE(login.ok);
  EXPECT_EQ(login.error, platform::kAbandonedRequestText);
}

// What stands at a state file's path is only read when it is a regular file
// of a sane size: a FIFO does not stall the start, a device does not
// exhaust the memory. The program starts, serves and exits.
TEST_F(PeerLimitsTest, StateFilesThatAreNotSmallRegularFilesAreRefused) {
  struct Case {
    const char* file;
    std::string kind;
  };
  const Case cases[] = {
      {"mirevak_auth.json", "fifo"}, {"settings.json", "device"}, {"models.json", "device"}, {"models.json", "huge"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.kind);
    store::testing::TempDir case_home;
    const fs::path config = case_home.path() / "mirevakvorn";
    fs::create_directories(config);
    const fs::path path = config / c.file;
    if (c.kind == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    if (c.kind == "device") fs::create_symlink("/dev/zero", path);
    if (c.kind == "huge") std::ofstream(path) << "{\"models\": [\"" << std::string(std::size_t{9} << 20, 'x') << "\"]}";

    HeadlessProcess process(case_home.path(), member_env());
    Reply models = process.request("get_custom_models");
    if (std::string(c.file) == "models.json") {
      ASSERT_FALSE(models.ok);
      EXPECT_NE(models.error.find(c.kind == "huge" ? "larger than" : "not a regular file"), std::string::npos)
          << models.error.substr(0, 300);
    } else {
      EXPECT_TRUE(models.ok) << models.error;
    }
    Reply state = process.request("mirevak_auth_refresh_session");
    if (std::string(c.file) == "mirevak_auth.json") {
      ASSERT_FALSE(state.ok);
      EXPECT_NE(state.error.find("not a regular file"), std::string::npos) << state.error;
    }
    EXPECT_EQ(process.close_input_and_wait(), 0);
  }
}

class AgentLimitsTest : public ::testing::Test {
 protected:
  AgentLimitsTest() { fs::create_directories(project()); }

  fs::path project() const { return home.path() / "project"; }

  // A conversation of a project, and its first turn submitted.
  void submit_turn(HeadlessProcess& process) {
    ASSERT_TRUE(process.request("codex_turn_snapshot", {{"conversationId", "none"}}).ok);
    auto connection = raw_connection(home.path() / "mirevakvorn" / "mirevakvorn.sqlite");
    exec(connection, "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p1', 'Demo', '" +
                         project().string() + "', 't', 't');" +
                         "INSERT INTO conversations (id, project_id, title, created_at, updated_at, codex_cwd)"
                         " VALUES ('c1', 'p1', 'Chat', 't', 't', '" +
                         project().string() + "')");
    Json input = {{"conversationId", "c1"},       {"cwd", project().string()},       {"content", "hello"},
                  {"attachments", Json::array()}, {"selectedSkills", Json::array()}, {"clientRequestId", "r1"}};
    Reply reply = process.request("codex_turn_submit", {{"input", input}});
    ASSERT_TRUE(reply.ok) << reply.error;
  }

  store::testing::TempDir home;
  FakeCodex codex{home.path()};
};

// A line far past the limit ends the turn at the limit: it is not kept
// whole, and only its first characters reach the log.
TEST_F(AgentLimitsTest, AnEndlessOutputLineEndsTheTurnWithAShortError) {
  codex.play(scenario("big-line 67108864\nexpect never/sent\n"));
  HeadlessProcess process(home.path(), codex.environment());
  submit_turn(process);
  EXPECT_EQ(finalized(process, "codex-turn-r1").at("params").at("status"), "interrupted");
  EXPECT_EQ(process.close_input_and_wait(), 0);
  const std::string log = log_text(process.config_dir());
  EXPECT_NE(log.find("Codex app-server 输出的一行超过 32 MiB 上限: xxx"), std::string::npos);
  EXPECT_LT(longest_line(log), kShortText);
}

// An agent that never answers "initialize" does not keep the turn starting:
// it fails after the start-up deadline, saying why.
TEST_F(AgentLimitsTest, AnAgentThatNeverAnswersInitializeFailsTheTurn) {
  codex.play("expect initialize\nexpect never/sent\n");
  HeadlessProcess process(home.path(), codex.environment());
  submit_turn(process);
  EXPECT_EQ(finalized(process, "codex-turn-r1").at("params").at("status"), "failed");
  EXPECT_EQ(process.close_input_and_wait(), 0);
  EXPECT_NE(log_text(process.config_dir()).find("Codex app-server 未在 20 秒内响应 initialize"), std::string::npos);
}

}  // namespace
}  // namespace mirevak::e2e

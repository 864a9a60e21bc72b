// The headless wire protocol, seen from outside the process: requests and
// answers matched by id, events, refused lines, and the exit at the end of
// input.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/temp_home.h"
#include "headless_process.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;

std::string missing(const std::string& key, const std::string& name) {
  return "invalid args `" + key + "` for command `" + name + "`: command " + name + " missing required key " + key;
}

class ShellProtocolTest : public ::testing::Test {
 protected:
  // Every line the process wrote is an answer or an event.
  void TearDown() override {
    EXPECT_TRUE(process.foreign_lines().empty()) << "not a JSON answer or event: " << process.foreign_lines().front();
  }

  app::testing::TempDir home;
  HeadlessProcess process{home.path()};
};

TEST_F(ShellProtocolTest, NamesAreMatchedExactlyAndArgumentsReadBeforeTheBody) {
  struct Case {
    std::string cmd;
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no_such_command", Json::object(), "Command no_such_command not found"},
      {"Project_list", Json::object(), "Command Project_list not found"},
      {"project_list ", Json::object(), "Command project_list  not found"},
      // Known commands read their arguments before their bodies run.
      {"project_delete", Json::object(), missing("projectId", "project_delete")},
      {"project_wait_supplement_task", Json{{"projectId", "p"}, {"jobId", "j"}}, "无效输入: 项目不存在"},
      // Built commands refuse missing arguments with the same text.
      {"conversation_save_draft", Json{{"projectId", "p"}}, missing("content", "conversation_save_draft")},
      {"conversation_append_message", Json{{"conversationId", "c"}, {"role", 7}, {"content", "x"}},
       "invalid args `role` for command `conversation_append_message`: invalid type: integer `7`, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    Reply reply = process.request(c.cmd, c.args);
    EXPECT_FALSE(reply.ok) << c.cmd;
    EXPECT_EQ(reply.error, c.error) << c.cmd;
  }

  Reply restart = process.request("prepare_update_restart");
  EXPECT_TRUE(restart.ok) << restart.error;
  EXPECT_EQ(restart.value, Json(true));

  Reply ping = process.request("renderer_health_ping");
  EXPECT_TRUE(ping.ok) << ping.error;
  EXPECT_EQ(ping.value, Json(nullptr));
}

TEST_F(ShellProtocolTest, RefusedLinesAreAnsweredAndTheProcessGoesOn) {
  struct Case {
    std::string line;
    Json id;           // the id the refusal carries
    std::string text;  // the start of its error text
  };
  const std::vector<Case> cases = {
      {"not json", nullptr, "invalid request: "},
      {"[1, 2]", nullptr, "invalid request: expected an object"},
      // A line that cannot be read as a whole is refused under its id
      // whenever the id can be read, wherever the fault lies after it.
      {R"({"id": 1, "cmd": "project_list")", 1, "invalid request: "},
      {R"({"id": 11, "cmd": "project_create", "args": {"name": "\ud800"}})", 11, "invalid request: "},
      {"{\"id\": 12, \"cmd\": \"project_create\", \"args\": {\"name\": \"\xff\xfe\"}}", 12, "invalid request: "},
      {R"({"id": "t", "cmd": "project_list", "args": {},})", "t", "invalid request: "},
      {R"({"id": 14, "cmd": "project_list", "args": {"n": 1e400}})", 14, "invalid request: "},
      {R"({"cmd": "project_list", "args": )" + std::string(100'000, '[') + std::string(100'000, ']') + R"(, "id": 15})",
       15, "invalid request: "},
      {R"({"cmd": "project_list", "args": {"n": tru}, "id": 16})", nullptr, "invalid request: "},
      {R"({"id": 5})", 5, "invalid request: missing `cmd`"},
      {R"({"id": "s", "cmd": 3})", "s", "invalid request: missing `cmd`"},
      {R"({"id": 6, "cmd": "project_list", "window": 1})", 6, "invalid request: `window` must be a string"},
  };
  for (const auto& c : cases) {
    Json answer = process.send_raw(c.line);
    EXPECT_EQ(answer["id"], c.id) << c.line;
    ASSERT_TRUE(answer.contains("error")) << c.line;
    EXPECT_EQ(answer["error"].get<std::string>().rfind(c.text, 0), 0u) << c.line << " -> " << answer["error"];
  }
  // Blank lines are skipped without an answer; the next request is answered.
  Json after = process.send_raw("   \n\n" + json::dump_compact(Json{{"id", 9}, {"cmd", "renderer_health_ping"}}));
  EXPECT_EQ(after, (Json{{"id", 9}, {"ok", nullptr}}));
  EXPECT_EQ(process.close_input_and_wait(), 0);
}

TEST_F(ShellProtocolTest, AnswersFindTheirIdsWhateverTheOrderAndEventsKeepTheirs) {
  // Requests sent together, with ids of both kinds, each answered once.
  const std::vector<Json> ids = {"first", 2, "third", 4.5, 5};
  for (const auto& id : ids) process.send(id, "conversation_list_messages", Json{{"conversationId", "none"}});
  for (const auto& id : ids) {
    Reply reply = process.answer(id);
    EXPECT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value, Json::array());
  }

  for (int i = 0; i < 3; ++i) {
    Reply emitted =
        process.request("plugin:event|emit", Json{{"event", "e2e-" + std::to_string(i)}, {"payload", {{"n", i}}}});
    EXPECT_TRUE(emitted.ok) << emitted.error;
  }
  // The application's own events (the start-up resource status) interleave.
  std::vector<Json> emitted;
  for (const auto& event : process.events()) {
    if (event["event"].get<std::string>().starts_with("e2e-")) emitted.push_back(event);
  }
  ASSERT_EQ(emitted.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(emitted[i], (Json{{"event", "e2e-" + std::to_string(i)}, {"payload", {{"n", i}}}}));
  }
}

TEST_F(ShellProtocolTest, TheHomeFolderIsTheOnlyFolderLookedUp) {
  Reply home_dir = process.request("plugin:path|resolve_directory", Json{{"directory", 21}});
  ASSERT_TRUE(home_dir.ok) << home_dir.error;
  EXPECT_EQ(home_dir.value, Json(home.path().string()));
  for (const Json& args : {Json{{"directory", 12}}, Json::object(), Json{{"directory", "21"}}}) {
    Reply other = process.request("plugin:path|resolve_directory", args);
    EXPECT_FALSE(other.ok) << args.dump();
  }
}

TEST_F(ShellProtocolTest, EndOfInputAnswersWhatIsInFlightThenExitsCleanly) {
  // Sent, and the input closed at once: every answer still comes.
  std::set<int> sent;
  for (int id = 1; id <= 8; ++id) {
    process.send(id, "conversation_get_latest_task_state", Json{{"conversationId", "c" + std::to_string(id)}});
    sent.insert(id);
  }
  EXPECT_EQ(process.close_input_and_wait(), 0);

  std::set<int> answered;
  for (const auto& line : process.lines()) {
    auto message = json::parse(line);
    ASSERT_TRUE(message) << line;
    if (message->contains("id")) {
      answered.insert((*message)["id"].get<int>());
      EXPECT_EQ((*message)["ok"], Json(nullptr)) << line;
    }
  }
  EXPECT_EQ(answered, sent);

  // The process's own concurrency instance folder is gone with it.
  const fs::path root = process.config_dir() / "runtime" / "concurrency";
  if (fs::exists(root)) {
    for (const auto& entry : fs::directory_iterator(root))
      EXPECT_NE(entry.path().filename().string().rfind("instance-", 0), 0u) << entry.path();
  }
}

}  // namespace
}  // namespace mirevak::e2e

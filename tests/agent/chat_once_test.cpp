// The one-shot chat against the fake app-server, and the skill commands.
#include <chrono>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sqlite3.h>

#include <sstream>

#include "agent/chat_once.h"
#include "agent/log.h"
#include "agent/skill_commands.h"
#include "agent_test_support.h"
#include "store/database.h"

namespace mirevak::agent::testing {
namespace {

// The scenario sends three messages during the turn, and the result counts 3 events. The page gets
// five, since the notice about skills and the one about the automatically resolved approval come
// on top.
TEST(ChatOnce, AnswersTheTextAndEmitsEveryEvent) {
  AgentBench bench;
  bench.scenario(new_thread_scenario(
      "send {\"id\":3,\"method\":\"execCommandApproval\",\"params\":{}}\n"
      "send {\"method\":\"item/completed\",\"params\":{\"item\":{\"type\":\"agentMessage\",\"text\":\"answer\"}}}\n"
      "send {\"method\":\"turn/completed\",\"params\":{\"turn\":{}}}\n"));
  AgentTurnRequest input;
  input.cwd = bench.project().string();
  input.content = "hi";
  auto result = bench.runtime().block_on(codex_chat_once(bench.client(), input));
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(records::to_compact(*result), R"({"assistantText":"answer","threadId":"thread-1","events":3})");
  const auto emitted = bench.emitted();
  // Without a resource folder the page first hears that there are no skills.
  ASSERT_EQ(emitted.size(), 5u);
  EXPECT_EQ(json::dump_compact(emitted[0]["payload"]["params"]), R"({"status":"resource_dir_unavailable"})");
  EXPECT_EQ(emitted[1]["event"], "codex-app-server-event");
  EXPECT_EQ(emitted[2]["payload"]["method"], "mirevak/codex/serverRequestAutoResolved");
  // The input named no conversation, and the page is told so with null rather than an empty
  // string.
  EXPECT_TRUE(emitted[3]["payload"]["conversationId"].is_null());
  // A finished chat must leave no request registered, or a later cancel would still find it.
  EXPECT_EQ(bench.client().state().active_request_count(), 0u);
}

// The scenario never completes the turn, so only the cancel can end this chat.
TEST(ChatOnce, CancelActiveStopsARunningChat) {
  AgentBench bench;
  bench.scenario(new_thread_scenario("send {\"method\":\"item/started\",\"params\":{}}\n"));
  // With no chat running there is nothing to signal, and the call returns false.
  EXPECT_FALSE(codex_cancel_active(bench.client()));
  AgentTurnRequest input;
  input.cwd = bench.project().string();
  input.content = "hi";
  // block_on holds its thread until the chat ends, so the chat runs on another one and leaves this
  // one free to cancel.
  auto running =
      std::async(std::launch::async, [&] { return bench.runtime().block_on(codex_chat_once(bench.client(), input)); });
  // Waits up to 500 times 10 ms, five seconds, for a first event as the sign that the chat is
  // under way; a cancel sent too early would find no turn.
  for (int i = 0; i < 500 && bench.emitted().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(codex_cancel_active(bench.client()));
  auto result = running.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "Codex 请求已取消");
}

// Each call says once in the log how many turns it signalled.
TEST(ChatOnce, CancelActiveIsLoggedOncePerCall) {
  AgentBench bench;
  std::ostringstream written;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(written);
  // Only the message itself is written, so times and levels cannot upset the exact comparison.
  sink->set_pattern("%v");
  auto& sinks = agent_log()->sinks();
  sinks.push_back(sink);
  codex_cancel_active(bench.client());
  codex_cancel_active(bench.client());
  // The sink refers to the local stream, so it must leave the logger before the test returns;
  // otherwise later log lines would go to a destroyed stream.
  sinks.erase(std::find(sinks.begin(), sinks.end(), sink));
  EXPECT_EQ(written.str(),
            "[codex-diagnostic] cancel active requested turns=0\n"
            "[codex-diagnostic] cancel active requested turns=0\n");
}

// A 413 error is forgiven when the agent has already produced text. A blank text counts as none,
// so with " " the same error is returned.
TEST(ChatOnce, PayloadTooLargeAfterTextCountsAsSuccess) {
  AgentTurnOutcome outcome;
  outcome.assistantText = "partial";
  outcome.threadId = "t";
  outcome.error = "大模型报错：HTTP 413 Payload Too Large";
  EXPECT_TRUE(finish_chat_once(outcome));
  outcome.assistantText = " ";
  EXPECT_EQ(finish_chat_once(outcome).error().display(), "大模型报错：HTTP 413 Payload Too Large");
}

TEST(ChatOnce, StoredMessageIds) {
  // The conversation is trimmed and its inner space becomes a dash, giving "conv-1"; the empty
  // turn falls back to "turn". The text "x" plays no part, because there is an item id.
  EXPECT_EQ(completed_agent_message_id(" conv 1 ", "", "item-9", "x"), "codex-agent-completed-conv-1-turn-item-9");
  // Without an item id the last part is derived from the text, so the same text must give the same
  // id again.
  const auto a = completed_agent_message_id("c", "t", "", "same text");
  EXPECT_EQ(a, completed_agent_message_id("c", "t", "", "same text"));
  EXPECT_EQ(a.rfind("codex-agent-completed-c-t-text-", 0), 0u);
}

// Every character other than ASCII letters, digits, "_" and "-" becomes one dash, with no merging
// of neighbours. Spaces and dashes at the ends go, the result is at most 80 characters long, and
// the second argument replaces an empty one.
TEST(ChatOnce, SlugifyText) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // "Ab_9é" first becomes "Ab_9-" and then loses the dash at its end. In the last case the cut
  // counts characters after replacement: 10 + 1 + 69 = 80.
  const Case cases[] = {
      {"two  words", "two--words"},
      {" a中b ", "a-b"},
      {"中文标题", "f"},
      {"x\xF0\x9F\x98\x80y", "x-y"},  // one character of four bytes
      {"x\xC3y", "x-y"},              // an ill-formed byte is one character
      {"Ab_9é", "Ab_9"},
      {"--", "f"},
      {"?!.", "f"},
      {"\u3000 keep\u00A0", "keep"},
      {std::string(100, 'a'), std::string(80, 'a')},
      {std::string(10, 'a') + "\u4E2D" + std::string(100, 'b'), std::string(10, 'a') + "-" + std::string(69, 'b')},
  };
  for (const auto& c : cases) EXPECT_EQ(slugify_text(c.text, "f"), c.expected) << c.text;
}

// The agent's completed message of a one-shot chat is stored as a "system"
// message of the conversation, under an id made from the turn and item.
TEST(ChatOnce, ACompletedAgentMessageIsStoredOnceInItsConversation) {
  TempDir dir;
  // Opening the store first creates the database file and the tables that the plain SQLite
  // connection below fills.
  ASSERT_TRUE(store::database_at_default_path(dir.path()));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / store::kDatabaseFileName).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db,
                   "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p1', 'P', '/p', 't', 't');"
                   "INSERT INTO conversations (id, project_id, title, created_at, updated_at)"
                   " VALUES ('c1', 'p1', 'Chat', 't', 't')",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  // Joins the columns of each row into one text. In SQLite a NULL in any of them makes the whole
  // result NULL, which cannot be turned into a string, so each column must hold a value.
  auto rows = [&] {
    std::vector<std::string> out;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id || '|' || role || '|' || content || '|' || metadata_json FROM messages ORDER BY id",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return out;
  };
  auto event = [](std::string method, Json item) {
    CodexAppServerEvent e;
    e.method = std::move(method);
    e.params = Json{{"threadId", "th"}, {"turnId", "tu"}, {"item", std::move(item)}};
    return e;
  };
  const auto completed = event("item/completed", {{"type", "agentMessage"}, {"id", "m1"}, {"text", "the answer"}});
  // Nothing to store: another event, another item, an empty text, no conversation.
  persist_completed_agent_message(dir.path(), " c1 ", event("item/started", completed.params["item"]));
  persist_completed_agent_message(dir.path(), "c1", event("item/completed", {{"type", "reasoning"}, {"text", "x"}}));
  persist_completed_agent_message(dir.path(), "c1", event("item/completed", {{"type", "agentMessage"}, {"text", ""}}));
  persist_completed_agent_message(dir.path(), std::nullopt, completed);
  EXPECT_TRUE(rows().empty());

  // The same event is stored twice, with and without spaces around the conversation id. Both calls
  // arrive at the same message id, so one row remains.
  persist_completed_agent_message(dir.path(), " c1 ", completed);
  persist_completed_agent_message(dir.path(), "c1", completed);
  const std::string id = completed_agent_message_id("c1", "tu", "m1", "the answer");
  // The metadata is compared as text, so the order of its keys is fixed here too, and the text and
  // ids appear again inside the payload.
  EXPECT_THAT(rows(), ::testing::ElementsAre(
                          id + "|system|the answer|"
                               R"({"codexAppServer":true,"codexThreadId":"th","codexTurnId":"tu","codexItemId":"m1",)"
                               R"("orchestratorEventType":"assistant.process","orchestratorEventPayload":)"
                               R"({"text":"the answer","codexThreadId":"th","codexTurnId":"tu","codexItemId":"m1"}})"));
  sqlite3_close(db);
}

// Of the five folders only "a" and "b" are listed: a hidden name, a missing SKILL.md and a
// SKILL.md that is itself a folder each rule one out. They are created as b, a and must come back
// sorted.
TEST(SkillCommands, ListingAndCanvasNavigation) {
  TempDir dir;
  const auto skills = dir.path() / "agent-skills";
  for (const char* name : {"b", "a", ".hidden", "no-skill"}) fs::create_directories(skills / name / "references");
  for (const char* name : {"b", "a", ".hidden"}) std::ofstream(skills / name / "SKILL.md") << "x";
  fs::create_directories(skills / "dir-skill" / "SKILL.md");
  auto listed = codex_list_skills(dir.path());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].name, "a");
  EXPECT_EQ((*listed)[0].path, (skills / "a" / "SKILL.md").string());
  // A missing resource folder is an empty list, not an error.
  EXPECT_TRUE(codex_list_skills(dir.path() / "missing")->empty());

  std::ofstream(skills / "a" / "references" / "canvas-navigation.json") << " {\"n\": 1}\n";
  // The path may use backslashes and start with "agent-skills"; the file's text comes back
  // unchanged, with its outer space and newline.
  EXPECT_EQ(codex_read_skill_canvas_navigation(dir.path(), "agent-skills\\a\\SKILL.md").value(),
            std::optional<std::string>(" {\"n\": 1}\n"));
  // A skill without the navigation file and a path leading upwards both give an empty value, not
  // an error.
  EXPECT_EQ(codex_read_skill_canvas_navigation(dir.path(), "b/SKILL.md").value(), std::nullopt);
  EXPECT_EQ(codex_read_skill_canvas_navigation(dir.path(), "../a/SKILL.md").value(), std::nullopt);
  std::ofstream(skills / "b" / "references" / "canvas-navigation.json") << "{oops";
  auto bad = codex_read_skill_canvas_navigation(dir.path(), "b");
  ASSERT_FALSE(bad);
  // Only the beginning is compared, since the parser's own message follows the colon.
  EXPECT_EQ(bad.error().display().rfind("b/references/canvas-navigation.json 不是有效 JSON: ", 0), 0u);
}

// The skill file's letter case is ignored and a bare folder name is enough, but "SKILL.md" alone
// names no folder and is refused.
TEST(SkillCommands, PathRules) {
  EXPECT_EQ(validate_workflow_skill_path("redraw/skill.md"), "redraw");
  EXPECT_EQ(validate_workflow_skill_path("redraw"), "redraw");
  EXPECT_EQ(validate_workflow_skill_path("SKILL.md"), std::nullopt);
  EXPECT_EQ(validate_workflow_skill_path("../redraw/SKILL.md"), std::nullopt);
  EXPECT_EQ(validate_workflow_skill_path(""), std::nullopt);
  // A parent step, a root, a drive letter and even a leading "./" each make a path not plain.
  for (const char* bad : {"../x.json", "/x.json", "C:\\x.json", "./x.json"}) {
    EXPECT_FALSE(join_plain_relative_path("/base", bad)) << bad;
  }
  EXPECT_EQ(join_plain_relative_path("/base", "a/b.json"), fs::path("/base/a/b.json"));
  TempDir dir;
  // 12288 bytes, 12 times 1024, is the largest size the small reader accepts; one byte more fails
  // there, while read_project_text_file still reads it.
  std::ofstream(dir / "exact.txt") << std::string(12288, 'x');
  std::ofstream(dir / "over.txt") << std::string(12289, 'x');
  EXPECT_TRUE(read_small_project_text_file(dir.path(), "exact.txt"));
  EXPECT_FALSE(read_small_project_text_file(dir.path(), "over.txt"));
  EXPECT_TRUE(read_project_text_file(dir.path(), "over.txt"));
}

}  // namespace
}  // namespace mirevak::agent::testing

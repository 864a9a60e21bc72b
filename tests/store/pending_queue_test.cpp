// The pending-message queue: first in, first out; only queued messages move;
// a claim decodes its turn before it changes anything.

#include "store/pending_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "base/json.h"
#include "store/task_states.h"
#include "turn_store_test_support.h"

namespace mirevak::store {
namespace {

using testing::error_text;
using testing::must;
using testing::PendingSeed;
using Opt = std::optional<std::string>;

// Drives the claim, edit, cancel and list calls on the database from the base fixture, then reads
// the rows back with SQL to see what each call left behind. Tests seed through add_pending, which
// normally leaves a pending message, its user message and its task, all tied together by the
// client request id. A claim or cancel has to keep these rows in step, and a refused call must
// leave them as they were. The claim helper unwraps its result, while edit hands its result back
// so that a test can check either outcome.
class PendingQueueTest : public testing::TurnStoreTest {
 protected:
  // Seconds are padded to two digits so that the stamps sort as text in time order: at(2) ends in
  // ":02" and comes before at(10). Keep the argument between 0 and 59.
  std::string at(int second) const { return fmt::format("2025-01-01T00:00:{:02}+00:00", second); }

  // The outer Result is unwrapped here, so an empty optional means that nothing is left to claim,
  // not that the call failed. Tests that expect an error call claim_next_pending_message directly.
  std::optional<ClaimedPendingMessage> claim(const std::string& conversation = "c1",
                                             const Opt& thread = std::nullopt) const {
    return must(claim_next_pending_message(database(), conversation, thread));
  }
  // Each edit goes in with a padded model and a blank skill path, and
  // AnEditStoresTrimmedOptionalsAndNeverAnApiKey depends on both: " gpt " has to be stored as
  // "gpt", and the blank path as no value.
  Result<PendingMessageRecord> edit(
      const std::string& id, const std::string& content,
      std::optional<records::CodexSelectedModelConfig> model_config = std::nullopt) const {
    return update_pending_message(
        database(), id,
        records::TurnMessage{
            .content = content, .modelConfig = std::move(model_config), .model = " gpt ", .workflowSkillPath = "  "});
  }
  // Returns the column as text, so compare it with "0" or "1".
  std::string paused() const { return text_of("SELECT codex_queue_paused FROM conversations WHERE id = 'c1'"); }
  // The id becomes part of the SQL text, so it must not contain a single quote.
  std::string pending_status(const std::string& id) const {
    return text_of("SELECT status FROM conversation_pending_messages WHERE client_request_id = '" + id + "'");
  }
};

TEST_F(PendingQueueTest, ClaimsFollowSubmissionOrderAndEditsKeepThePlace) {
  add_pending({.client_request_id = "a", .created_at = at(1)});
  add_pending({.client_request_id = "b", .created_at = at(2)});
  add_pending({.client_request_id = "c", .created_at = at(3)});
  // The padded id must still find "b". Its created_at stays at second 2, which keeps it between
  // "a" and "c" when the claims run below.
  auto edited = must(edit(" b ", "new text"));
  EXPECT_EQ(edited.created_at, at(2));
  EXPECT_EQ(edited.content, "new text");
  // An edit must reach the user message as well, whose id joins "codex-user-", the conversation
  // and the client request id.
  EXPECT_EQ(text_of("SELECT content FROM messages WHERE id = 'codex-user-c1-b'"), "new text");

  // Each claim takes one message out of the queued state, so the loop runs three times and ends
  // when the fourth claim comes back empty.
  std::vector<std::string> order;
  while (auto claimed = claim()) order.push_back(claimed->pending.client_request_id);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  // Claimed messages stay in the open list; the tasks stay queued for the supervisor.
  EXPECT_EQ(must(list_open_pending_messages(database(), " c1 ")).size(), 3u);
  // DISTINCT folds three equal statuses into one word; a task that had moved on would add a second
  // word to the text.
  EXPECT_EQ(text_of("SELECT group_concat(DISTINCT status) FROM conversation_tasks"), "queued");
}

TEST_F(PendingQueueTest, AClaimMarksTheMessageMovesItsUserMessageAndResumesTheQueue) {
  // This answer is stamped at second 9 and the message below at second 1, so the user message
  // sorts first until the claim gives it a new time.
  sql("INSERT INTO messages (id, conversation_id, role, content, created_at)"
      " VALUES ('earlier-answer', 'c1', 'assistant', 'x', '2025-01-01T00:00:09+00:00')");
  add_pending({.client_request_id = "a", .created_at = at(1), .attachments_json = R"([{"name":"n","path":"p"}])"});
  // A paused queue does not stop an explicit claim; the claim succeeds and clears the flag.
  sql("UPDATE conversations SET codex_queue_paused = 1");

  auto claimed = claim();
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->pending.status, "claimed");
  EXPECT_EQ(claimed->request.taskId, "codex-turn-a");
  EXPECT_EQ(claimed->request.turn.attachments.size(), 1u);
  EXPECT_EQ(paused(), "0");
  // The whole text is compared, so key order and compact spacing count as much as the values.
  EXPECT_EQ(text_of("SELECT metadata_json FROM messages WHERE id = 'codex-user-c1-a'"),
            R"({"codexAppServer":true,"codexTaskId":"codex-turn-a","codexClientRequestId":"a",)"
            R"("codexQueueStatus":"claimed","attachments":[{"name":"n","path":"p"}]})");
  // The user message now sorts after the answer of the turn before it.
  EXPECT_EQ(text_of("SELECT created_at FROM messages WHERE id = 'codex-user-c1-a'"), claimed->pending.updated_at);
  // Compared as text, which works because the stamps start with the year and run down to smaller
  // units.
  EXPECT_GT(claimed->pending.updated_at, "2025-01-01T00:00:09+00:00");

  // Nothing left: nothing answered and the pause flag is left as it is.
  sql("UPDATE conversations SET codex_queue_paused = 1");
  EXPECT_FALSE(claim());
  EXPECT_EQ(paused(), "1");
}

// Each case spoils one thing that a claim needs, then checks that the message status, the pause
// flag and the metadata kept their values from before the call.
TEST_F(PendingQueueTest, AClaimThatCannotStartItsTurnChangesNothing) {
  struct Case {
    const char* name;
    PendingSeed seed;
    std::string setup;  // SQL run after seeding
    std::string error;
  };
  // The columns in the parse errors point into the seeded text. In [{"name":"s"}] the object
  // closes at column 13, where the missing path is noticed; in "not json" the second letter
  // already departs from "null", hence column 2.
  const std::vector<Case> cases = {
      {"no cwd",
       {.client_request_id = "x"},
       "UPDATE conversations SET codex_cwd = '  '",
       "pending queue conversation is missing codex cwd"},
      {"bad attachments",
       {.client_request_id = "x", .attachments_json = "{}"},
       "",
       "pending attachments deserialize failed: invalid type: map, expected a sequence at line 1 column 1"},
      {"bad skills",
       {.client_request_id = "x", .selected_skills_json = R"([{"name":"s"}])"},
       "",
       "pending skills deserialize failed: missing field `path` at line 1 column 13"},
      {"bad model config",
       {.client_request_id = "x", .model_config_json = "not json"},
       "",
       "pending model config deserialize failed: expected ident at line 1 column 2"},
      {"task missing",
       {.client_request_id = "x", .task_status = std::nullopt},
       "",
       "queued pending task does not exist"},
      {"task not queued",
       {.client_request_id = "x", .task_status = "running"},
       "",
       "queued pending task is not queued: running"},
      {"task of another conversation",
       {.client_request_id = "x"},
       "INSERT INTO conversations (id, project_id, title, created_at, updated_at) VALUES ('c2', 'p1', 'T', 't', 't');"
       "UPDATE conversation_tasks SET conversation_id = 'c2'",
       "无效输入: queued pending task belongs to another conversation"},
  };
  for (const auto& c : cases) {
    // Every case reuses the id "x", so rows from the previous one go first. The folder is restored
    // after the "no cwd" case, and the pause flag is set to 1 so that a claim clearing it too
    // early would show.
    sql("DELETE FROM conversation_tasks; DELETE FROM messages; DELETE FROM conversations WHERE id = 'c2';"
        " UPDATE conversations SET codex_cwd = '/work/p1', codex_queue_paused = 1");
    // Seeding comes before the setup SQL because some setups change seeded rows, such as moving
    // the task to "c2".
    add_pending(c.seed);
    if (!c.setup.empty()) sql(c.setup);
    EXPECT_EQ(error_text(claim_next_pending_message(database(), "c1", std::nullopt)), c.error) << c.name;
    EXPECT_EQ(pending_status("x"), "queued") << c.name;
    EXPECT_EQ(paused(), "1") << c.name;
    // "{}" is what the seed leaves; a claim that wrote its metadata before failing would be caught
    // here.
    EXPECT_EQ(text_of("SELECT metadata_json FROM messages"), "{}") << c.name;
  }
  EXPECT_EQ(error_text(claim_next_pending_message(database(), "nope", std::nullopt)),
            "无效输入: pending queue conversation does not exist");
  EXPECT_EQ(error_text(claim_next_pending_message(database(), " ", std::nullopt)), "无效输入: 会话 ID 不能为空");
}

// Refusals come in distinct kinds: a known status other than queued names the message id, an
// unknown status text is reported as unsupported, and a missing row or a blank id has its own
// text.
TEST_F(PendingQueueTest, OnlyAQueuedMessageIsEditedOrCancelled) {
  add_pending({.client_request_id = "claimed", .status = "claimed"});
  add_pending({.client_request_id = "upper", .status = "Queued"});
  add_pending({.client_request_id = "sent", .status = "sent"});
  add_pending({.client_request_id = "odd", .status = "odd"});
  for (const char* id : {"claimed", "sent"}) {
    const std::string expected = fmt::format("pending 消息 {} 只有 queued 状态可编辑或取消", id);
    EXPECT_EQ(error_text(edit(id, "x")), expected);
    EXPECT_EQ(error_text(cancel_pending_message(database(), id)), expected);
  }
  EXPECT_EQ(error_text(edit("upper", "x")), "无效输入: 不支持的 pending 消息状态: Queued");
  EXPECT_EQ(error_text(cancel_pending_message(database(), "odd")), "无效输入: 不支持的 pending 消息状态: odd");
  EXPECT_EQ(error_text(edit("unknown", "x")), "无效输入: pending 消息不存在");
  EXPECT_EQ(error_text(cancel_pending_message(database(), "unknown")), "无效输入: pending 消息不存在");
  // U+3000 is the ideographic space, so the blank check has to cover more than ASCII whitespace.
  EXPECT_EQ(error_text(cancel_pending_message(database(), "\u3000")), "无效输入: Codex client request ID 不能为空");
  // A status that differs only in letter case is not open and not claimable.
  EXPECT_FALSE(claim());
  EXPECT_EQ(must(list_open_pending_messages(database(), "c1")).size(), 1u);  // "claimed"
  // All four user messages still hold the seeded "hello"; a refused edit that got through would
  // leave an "x" in the list.
  EXPECT_EQ(text_of("SELECT group_concat(content) FROM messages"), "hello,hello,hello,hello");
}

TEST_F(PendingQueueTest, CancelWithdrawsTheMessageAndItsQueuedTask) {
  // The spaces inside the brackets are absent from the metadata expected below, so the attachments
  // must be written out afresh and not pasted in as stored.
  add_pending({.client_request_id = "a", .attachments_json = R"([ {"name":"n","path":"p"} ])"});
  auto cancelled = must(cancel_pending_message(database(), " a "));
  EXPECT_EQ(cancelled.status, "cancelled");
  EXPECT_EQ(text_of("SELECT status FROM conversation_tasks"), "cancelled");
  EXPECT_EQ(text_of("SELECT metadata_json FROM messages"),
            R"({"codexAppServer":true,"codexTaskId":"codex-turn-a","codexClientRequestId":"a",)"
            R"("codexQueueStatus":"cancelled","attachments":[{"name":"n","path":"p"}]})");

  // A task that has moved on undoes the whole cancel.
  add_pending({.client_request_id = "b", .task_status = "running"});
  EXPECT_EQ(error_text(cancel_pending_message(database(), "b")), "pending 消息 b 的 queued 任务状态不存在");
  EXPECT_EQ(pending_status("b"), "queued");
  // Metadata is checked beside the status because a cancel touches both, and neither change may
  // outlive the failure on the task.
  EXPECT_EQ(text_of("SELECT metadata_json FROM messages WHERE id = 'codex-user-c1-b'"), "{}");
}

TEST_F(PendingQueueTest, AnEditStoresTrimmedOptionalsAndNeverAnApiKey) {
  add_pending({.client_request_id = "a", .model_config_json = R"({"provider":"p"})"});
  // The values are positional: provider, displayName, modelName, baseUrl and apiKey. The last one
  // must not reach the database.
  auto keyed = must(edit("a", "x", records::CodexSelectedModelConfig{"p", std::nullopt, "m", "u", "sk-secret"}));
  // The absent display name is written as null, whereas the API key loses its key name as well as
  // its value.
  EXPECT_EQ(keyed.model_config_json, R"({"provider":"p","displayName":null,"modelName":"m","baseUrl":"u"})");
  EXPECT_EQ(keyed.model, "gpt");
  EXPECT_EQ(keyed.workflow_skill_path, std::nullopt);
  EXPECT_EQ(keyed.attachments_json, "[]");
  EXPECT_EQ(keyed.selected_skills_json, "[]");
  // Searches the stored column for the secret itself, whatever shape the JSON around it has.
  EXPECT_EQ(text_of("SELECT count(*) FROM conversation_pending_messages WHERE model_config_json LIKE '%sk-secret%'"),
            "0");
  // An edit replaces the model config: leaving it out clears the one stored by the edit before.
  EXPECT_EQ(must(edit("a", "x")).model_config_json, std::nullopt);
}

TEST_F(PendingQueueTest, TheTurnRequestTakesThreadSkillAndFolderFromMessageOrConversation) {
  sql("UPDATE conversations SET codex_thread_id = ' stored-thread ', workflow_skill_path = 'conv/SKILL.md'");
  // The JSON text "null" counts as no model config and is not a parse error.
  add_pending({.client_request_id = "a", .created_at = at(1), .model_config_json = "null"});
  add_pending({.client_request_id = "b",
               .created_at = at(2),
               .model_config_json = R"({"provider":"p","displayName":null,"modelName":"m","baseUrl":"u"})",
               .workflow_skill_path = "own/SKILL.md",
               .cwd = "/work/elsewhere"});
  add_pending({.client_request_id = "c", .created_at = at(3)});

  // The claims below match "a", "b" and "c" by position, so their order must follow the seeded
  // times. With no hint, the thread comes from the conversation, trimmed.
  auto a = claim("c1", std::nullopt)->request.turn;
  EXPECT_EQ(a.threadId, "stored-thread");
  EXPECT_EQ(a.modelConfig, std::nullopt);
  EXPECT_EQ(a.workflowSkillPath, "conv/SKILL.md");
  EXPECT_EQ(a.cwd, "/work/p1");
  EXPECT_EQ(a.content, "hello");

  // A hint with text wins over the stored thread, and the message's own skill path and folder win
  // over the conversation's.
  auto b = claim("c1", Opt(" hint "))->request.turn;
  EXPECT_EQ(b.threadId, "hint");
  ASSERT_TRUE(b.modelConfig);
  EXPECT_EQ(b.modelConfig->modelName, "m");
  // The stored JSON has no API key, and reading it back gives an empty string instead of an error.
  EXPECT_EQ(b.modelConfig->apiKey, "");
  EXPECT_EQ(b.workflowSkillPath, "own/SKILL.md");
  EXPECT_EQ(b.cwd, "/work/elsewhere");

  // A blank hint means no thread, even with one stored.
  EXPECT_EQ(claim("c1", Opt("  "))->request.turn.threadId, std::nullopt);
}

TEST_F(PendingQueueTest, ParallelClaimsNeverTakeOneMessageTwice) {
  constexpr int kMessages = 12;
  for (int i = 0; i < kMessages; ++i) add_pending({.client_request_id = fmt::format("m{:02}", i), .created_at = at(i)});
  // Guards taken, which all workers append to; the failure count is atomic and needs no lock.
  std::mutex mutex;
  std::vector<std::string> taken;
  std::atomic<int> failures{0};
  std::vector<std::thread> claimers;
  for (int w = 0; w < 4; ++w) {
    claimers.emplace_back([&] {
      for (;;) {
        auto claimed = claim_next_pending_message(database(), "c1", std::nullopt);
        // Two levels are checked: an empty Result is an error and is counted, while an empty
        // optional inside a good Result means the queue has run dry and ends this worker.
        if (!claimed) {
          ++failures;
          return;
        }
        if (!*claimed) return;
        std::lock_guard lock(mutex);
        taken.push_back((*claimed)->pending.client_request_id);
      }
    });
  }
  for (auto& t : claimers) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Sorting puts equal ids side by side, which the adjacent_find check needs. Twelve entries
  // without a repeat mean that each message was taken exactly once.
  std::sort(taken.begin(), taken.end());
  ASSERT_EQ(taken.size(), static_cast<std::size_t>(kMessages));
  EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end());
}

TEST(PendingMessagesTest, StatusesAreTheFiveExactTexts) {
  for (const char* text : {"queued", "claimed", "sent", "error", "cancelled"}) {
    EXPECT_TRUE(parse_pending_message_status(text)) << text;
  }
  for (const char* text : {"Queued", " queued", ""}) {
    EXPECT_EQ(error_text(parse_pending_message_status(text)),
              fmt::format("无效输入: 不支持的 pending 消息状态: {}", text));
  }
  // The text opens a list and then ends, so the parse error points to column 1.
  EXPECT_EQ(error_text(pending_message_metadata("t", "c", "queued", "[")),
            "无效输入: 附件 JSON 无效: EOF while parsing a list at line 1 column 1");
}

}  // namespace
}  // namespace mirevak::store

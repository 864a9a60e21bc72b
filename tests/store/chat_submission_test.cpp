// Storing a submitted chat message: the rows of a new submission, the
// answers to a repeated client request id, the checks, and that a failure
// leaves nothing behind.

#include "store/chat_submission.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "message_test_support.h"
#include "records/turn_inputs.h"

namespace mirevak::store {
namespace {

using testing::must;

// Submits messages to conversation c1 under a clock the test controls, so that whole records,
// timestamps included, can be compared for equality.
class ChatSubmissionTest : public testing::MessageDatabaseTest {
 protected:
  // 1,700,000,000 seconds after the epoch is the time in kNow, so the two must be changed
  // together.
  base::FakeClock clock{base::from_unix_millis(1'700'000'000'000)};
  static constexpr const char* kNow = "2023-11-14T22:13:20+00:00";

  // An attachment as the rows keep it: every key of the record, empty ones as null.
  static constexpr const char* kAttachmentsJson =
      R"([{"name":"a.png","path":"/tmp/a.png","mode":null,"externalPath":null,"isDirectory":null,)"
      R"("thumbnailUrl":null,"previewUrl":null}])";

  // The row ids are derived from these two arguments. By default they are codex-turn-r1 for the
  // task, codex-user-c1-r1 for the message and codex-pending-r1 for a pending row.
  static records::CodexTurnSubmitInput request(std::string client_request_id = "r1",
                                               std::string conversation_id = "c1") {
    records::CodexTurnSubmitInput r;
    r.conversationId = std::move(conversation_id);
    // The outer spaces are deliberate, since message content must be stored exactly as typed.
    r.content = "  draw a cat  ";
    r.attachments = {{.name = "a.png", .path = "/tmp/a.png"}};
    r.clientRequestId = std::move(client_request_id);
    return r;
  }
  // queued tells whether the turn has to wait behind another one, in which case a pending row is
  // stored as well.
  CodexSubmitOutcome submit(const records::CodexTurnSubmitInput& r, bool queued) {
    return must(submit_codex_message(database(), r, queued, clock));
  }
  // Gives the counts of messages, tasks and pending messages in that order, so "1 1 0" is one
  // message with its task and nothing waiting.
  std::string row_counts() {
    return text_of(
        "SELECT (SELECT count(*) FROM messages) || ' ' || (SELECT count(*) FROM conversation_tasks) || ' ' ||"
        " (SELECT count(*) FROM conversation_pending_messages)");
  }
};

TEST_F(ChatSubmissionTest, AStartingTurnStoresItsMessageAndRunningTaskOnly) {
  auto outcome = submit(request(), false);
  EXPECT_EQ(outcome.disposition, "accepted");
  EXPECT_EQ(outcome.task, (TaskStateRecord{"codex-turn-r1", "c1", "running", 0, std::nullopt, std::nullopt,
                                           std::nullopt, kNow, kNow}));
  // The metadata is compared as text, so the order of its keys is part of the check. A turn that
  // starts at once is marked as claimed from the beginning.
  EXPECT_EQ(
      outcome.user_message,
      (records::ProjectionMessage{"codex-user-c1-r1", "c1", "user", "  draw a cat  ",
                                  R"({"codexAppServer":true,"codexTaskId":"codex-turn-r1","codexClientRequestId":"r1",)"
                                  R"("codexQueueStatus":"claimed","attachments":)" +
                                      std::string(kAttachmentsJson) + "}",
                                  kNow}));
  EXPECT_EQ(outcome.pending_message, std::nullopt);
  EXPECT_EQ(row_counts(), "1 1 0");
  // Storing a message also moves both times of its conversation forward.
  EXPECT_EQ(text_of("SELECT updated_at || ' ' || last_message_at FROM conversations WHERE id = 'c1'"),
            std::string(kNow) + " " + kNow);
}

TEST_F(ChatSubmissionTest, AWaitingTurnAlsoStoresItsPendingMessageWithoutTheApiKey) {
  auto r = request(" r1\u3000", " c1 ");
  // A blank model is stored as null, not as an empty string.
  r.model = "   ";
  r.modelConfig = records::CodexSelectedModelConfig{"openai", "GPT", "gpt-x", "https://api.example", "sk-secret"};
  r.workflowSkillPath = " skills/draw/SKILL.md ";
  r.cwd = "/work/p1/sub";
  auto outcome = submit(r, true);

  EXPECT_EQ(outcome.disposition, "queued");
  EXPECT_EQ(outcome.task.status, "queued");
  EXPECT_NE(outcome.user_message.metadataJson.find(R"("codexQueueStatus":"queued")"), std::string::npos);
  ASSERT_TRUE(outcome.pending_message);
  const auto& pending = *outcome.pending_message;
  EXPECT_EQ(pending.id, "codex-pending-r1");
  EXPECT_EQ(pending.client_request_id, "r1");
  EXPECT_EQ(pending.conversation_id, "c1");
  EXPECT_EQ(pending.message_id, "codex-user-c1-r1");
  EXPECT_EQ(pending.content, "  draw a cat  ");
  EXPECT_EQ(pending.attachments_json, kAttachmentsJson);
  EXPECT_EQ(pending.selected_skills_json, "[]");
  EXPECT_EQ(pending.model, std::nullopt);
  // The stored configuration has the four descriptive fields and leaves the key out altogether,
  // not blank.
  EXPECT_EQ(pending.model_config_json,
            R"({"provider":"openai","displayName":"GPT","modelName":"gpt-x","baseUrl":"https://api.example"})");
  EXPECT_EQ(pending.workflow_skill_path, "skills/draw/SKILL.md");
  EXPECT_EQ(pending.cwd, "/work/p1/sub");
  EXPECT_EQ(pending.status, "queued");
  EXPECT_EQ(pending.created_at, kNow);
  EXPECT_EQ(row_counts(), "1 1 1");
  // Searches the table itself, as the returned record alone would not prove what was written.
  EXPECT_EQ(text_of("SELECT count(*) FROM conversation_pending_messages WHERE model_config_json LIKE '%sk-secret%'"),
            "0");
}

TEST_F(ChatSubmissionTest, ARepeatWritesNothingAndAnswersTheStoredRows) {
  auto first = submit(request(), false);
  // Moves time on so that a row written again would carry a later time than the first answer and
  // fail the comparison.
  clock.advance(std::chrono::seconds(3));
  auto again = request("  r1 ");
  again.content = "something else";
  // Both the content and the queued flag differ from the first call. Neither counts, because the
  // request id, once trimmed, is already known.
  auto second = submit(again, true);
  EXPECT_EQ(second.disposition, "accepted");
  EXPECT_EQ(second.task, first.task);
  EXPECT_EQ(second.user_message, first.user_message);
  EXPECT_EQ(second.pending_message, std::nullopt);
  EXPECT_EQ(row_counts(), "1 1 0");

  // A queued message claimed since still answers "queued", as it is now.
  auto queued = submit(request("r2"), true);
  // Puts the row in the state it has after being picked up.
  sql("UPDATE conversation_pending_messages SET status = 'claimed' WHERE id = 'codex-pending-r2'");
  // Passes false this time. The disposition follows what was stored for the request and not the
  // flag of the repeat.
  auto repeat = submit(request("r2"), false);
  EXPECT_EQ(repeat.disposition, "queued");
  ASSERT_TRUE(repeat.pending_message);
  EXPECT_EQ(repeat.pending_message->status, "claimed");
  EXPECT_EQ(repeat.user_message, queued.user_message);
}

TEST_F(ChatSubmissionTest, RefusedRequests) {
  add_conversation("c2");
  // Occupies a request id under c1, which the third case then tries to use from c2.
  submit(request("used"), false);
  struct Case {
    std::string name;
    records::CodexTurnSubmitInput request;
    std::string error;
  };
  // The first three are refused by checks with messages of their own, while an unknown
  // conversation is caught by the database's foreign key.
  const Case cases[] = {
      {"blank conversation", request("r1", " \u3000 "), "无效输入: 会话 ID 不能为空"},
      {"blank request id", request(" \t"), "无效输入: Codex client request ID 不能为空"},
      {"id used by another conversation", request("used", "c2"), "无效输入: client request ID 已用于其他会话"},
      {"unknown conversation", request("r9", "nope"), "SQLite 错误: FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = submit_codex_message(database(), c.request, true, clock);
    ASSERT_FALSE(outcome);
    // Only the beginning is compared, so further detail after the expected text does not matter.
    EXPECT_TRUE(outcome.error().display().starts_with(c.error)) << outcome.error().display();
  }
  // The counts are those of the one accepted submission, so the refused ones stored nothing.
  EXPECT_EQ(row_counts(), "1 1 0");
}

TEST_F(ChatSubmissionTest, RepeatsWhoseStoredRowsDoNotFitAreRefused) {
  // Rows of a submission left incomplete or changed by hand.
  const std::string message_insert =
      "INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
      " VALUES ('{0}', 'c1', 'user', 'x', '{{}}', 't');";
  // {0} stands for the message id and {1} for the client request id. The doubled braces in the
  // statement above are format escapes and give '{}'.
  const std::string pending_insert =
      "INSERT INTO conversation_pending_messages (id, client_request_id, conversation_id, message_id, content,"
      " attachments_json, selected_skills_json, status, created_at, updated_at)"
      " VALUES ('codex-pending-{1}', '{1}', 'c1', '{0}', 'x', '[]', '[]', 'queued', 't', 't');";
  const std::string task_insert =
      "INSERT INTO conversation_tasks (task_id, conversation_id, status, created_at, updated_at)"
      " VALUES ('codex-turn-{1}', 'c1', 'queued', 't', 't');";
  // Request a has a message and a pending row but no task.
  sql(fmt::format(fmt::runtime(message_insert + pending_insert), "codex-user-c1-a", "a"));
  // Request b has all three rows, but its message is called "elsewhere" and not codex-user-c1-b,
  // the id derived from the request.
  sql(fmt::format(fmt::runtime(message_insert + pending_insert + task_insert), "elsewhere", "b"));
  // Request c has a task alone. The task statement has no {0}, so the first argument is left
  // empty.
  sql(fmt::format(fmt::runtime(task_insert), "", "c"));
  const std::pair<std::string, std::string> cases[] = {
      {"a", "Codex 提交幂等记录缺少任务状态"},
      {"b", "Codex pending 幂等记录与稳定 ID 不一致"},
      {"c", "Codex 提交幂等记录缺少用户消息"},
  };
  const std::string before = row_counts();
  for (const auto& [id, error] : cases) {
    SCOPED_TRACE(id);
    auto outcome = submit_codex_message(database(), request(id), true, clock);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().display(), error);
  }
  // A refused repeat neither fills in a missing row nor removes a stray one.
  EXPECT_EQ(row_counts(), before);
}

TEST_F(ChatSubmissionTest, AFailedInsertLeavesNoRowBehind) {
  // A pending row that holds the pending id under another client request id
  // makes the last insert fail; the message and task go with it.
  sql("INSERT INTO messages (id, conversation_id, role, content, created_at) VALUES ('m0', 'c1', 'user', 'x', 't');"
      "INSERT INTO conversation_pending_messages (id, client_request_id, conversation_id, message_id, content,"
      " attachments_json, selected_skills_json, status, created_at, updated_at)"
      " VALUES ('codex-pending-r1', 'other', 'c1', 'm0', 'x', '[]', '[]', 'queued', 't', 't')");
  auto outcome = submit_codex_message(database(), request(), true, clock);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, AppError::Kind::Sqlite);
  // The message and the pending row are the two inserted by hand above, and the task count of 0
  // shows that the submission was rolled back.
  EXPECT_EQ(row_counts(), "1 0 1");
  // The conversation's time belongs to the same transaction, so it too is back at its first value.
  EXPECT_EQ(text_of("SELECT updated_at FROM conversations WHERE id = 'c1'"), "t0");
}

TEST_F(ChatSubmissionTest, ConcurrentRepeatsOfOneRequestAllGetTheSameRows) {
  // A page resending after a lost answer may race its first request; the
  // write transaction orders them, so neither fails.
  constexpr int kThreads = 6;
  // Each thread writes only to the slot of its own index, so the vector needs no lock. It is sized
  // beforehand because growing it would move the slots.
  std::vector<std::optional<CodexSubmitOutcome>> outcomes(std::size_t{kThreads} * 2);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads * 2; ++i) {
    threads.emplace_back([&, i] {
      // Half repeat one id; the rest submit ids of their own.
      auto r = request(i % 2 == 0 ? "same" : "own-" + std::to_string(i));
      // Among the repeats of "same", indexes 0, 4 and 8 ask to queue while 2, 6 and 10 ask to
      // start. Whichever comes first decides the disposition for all, so the test compares the
      // answers with each other and not with a fixed value.
      auto outcome = submit_codex_message(database(), r, i % 4 == 0);
      if (outcome)
        outcomes[i] = std::move(*outcome);
      else
        ++failures;
    });
  }
  // The results may be read only after every thread has been joined.
  for (auto& t : threads) t.join();
  // Stops the test here on a failure, because the failed call's slot would be empty and is
  // dereferenced below.
  ASSERT_EQ(failures.load(), 0);
  for (int i = 2; i < kThreads * 2; i += 2) {
    EXPECT_EQ(outcomes[i]->disposition, outcomes[0]->disposition);
    EXPECT_EQ(outcomes[i]->task, outcomes[0]->task);
    EXPECT_EQ(outcomes[i]->user_message, outcomes[0]->user_message);
  }
  // Six repeats share one task, and the odd indexes 1 to 11 add six of their own, which makes
  // kThreads + 1 = 7.
  EXPECT_EQ(text_of("SELECT count(*) FROM conversation_tasks"), std::to_string(kThreads + 1));
  EXPECT_EQ(text_of("SELECT count(*) FROM messages"), std::to_string(kThreads + 1));
}

}  // namespace
}  // namespace mirevak::store

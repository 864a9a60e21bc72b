// Thread bindings in the store: resume decisions, recovery transcripts, the
// marks after large or failed turns, and the conversation recovery command.
#include <gmock/gmock.h>

#include "agent/codex_channel.h"
#include "agent/conversation_recover.h"
#include "agent/recovery_context.h"
#include "agent/thread_binding.h"
#include "agent_test_support.h"
#include "store/conversations.h"
#include "store/database.h"
#include "store/messages.h"
#include "store/projects.h"

namespace mirevak::agent::testing {
namespace {

// Adds a store with one project and one conversation to AgentBench, opened from the same
// configuration that the code under test receives, so both work on the same rows. A test binds a
// thread or adds messages, then loads the binding, reports a failure, runs a turn or recovers the
// conversation, and reads the row again to see the new status. Scripts for the app server must be
// set before the call that starts it.
class StoreBench : public AgentBench {
 public:
  StoreBench() {
    database_ = *store::database_at_default_path(config());
    auto created = store::insert_project(*database_, "p", project().string(), false, std::nullopt, std::nullopt);
    conversation_ = store::create_conversation(*database_, created->id, std::string("c"), std::nullopt)->id;
  }
  const std::string& conversation() const { return conversation_; }
  const store::Database& database() const { return *database_; }
  // Reads the store afresh on each call, so changes made by the code under test show up. The first
  // star opens the result, the second the optional record, which the constructor's conversation
  // fills.
  store::ConversationRecord row() const { return **store::get_conversation(*database_, conversation_); }
  // ASSERT_TRUE needs a function returning void, and a failure leaves this helper alone: the test
  // itself goes on.
  void bind(const std::string& thread, const std::string& status,
            const std::optional<std::string>& model = std::nullopt) {
    ASSERT_TRUE(
        store::bind_codex_thread(*database_, conversation_, thread, status, project().string(), model, std::nullopt));
  }
  void message(const std::string& role, const std::string& content) {
    ASSERT_TRUE(store::append_message(*database_, conversation_, role, content, std::nullopt));
  }

 private:
  std::optional<store::Database> database_;
  std::string conversation_;
};

TEST(ThreadBinding, ResumeDecisions) {
  StoreBench bench;
  auto load = [&](const std::optional<std::string>& model) {
    return *load_codex_thread_binding(bench.config(), bench.conversation(), model);
  };
  EXPECT_FALSE(load(std::nullopt).resumable_thread_id);
  // The status is written in capitals and still counts as active.
  bench.bind("t1", "ACTIVE", std::string(R"({"provider":"p","modelName":"m"})"));
  EXPECT_EQ(load(std::nullopt).resumable_thread_id, "t1");
  // The members come in another order than in the stored text, yet the thread is resumed: the
  // model is compared by content. The call before it passes no model and is not held to the stored
  // one.
  EXPECT_EQ(load(std::string(R"({"modelName":"m","provider":"p"})")).resumable_thread_id, "t1");
  auto other = load(std::string(R"({"modelName":"n","provider":"p"})"));
  EXPECT_FALSE(other.resumable_thread_id);
  // A change of model starts a new thread but is no failure, so no transcript has to be carried
  // over.
  EXPECT_FALSE(other.needs_recovery);
  bench.bind("t1", "error");
  EXPECT_TRUE(load(std::nullopt).needs_recovery);
  // Two ids that disagree give no thread to resume; the second one is taken when the first is
  // absent.
  EXPECT_EQ(pick_resume_thread(std::string("t2"), std::string("t1")), std::nullopt);
  EXPECT_EQ(pick_resume_thread(std::nullopt, std::string("t1")), "t1");
  EXPECT_EQ(load_codex_thread_binding(bench.config(), std::string("missing"), std::nullopt).error().display(),
            "会话不存在");
}

TEST(ThreadBinding, FailuresAndLargeTurns) {
  StoreBench bench;
  TurnEnd turn{bench.conversation(), "t1", bench.project().string(), std::nullopt, 100};
  // A stopped turn keeps its thread for the next turn to resume.
  bench.bind("t1", "active");
  handle_codex_turn_failure(bench.config(), turn, kCancelledText, TurnFailure::Cancelled);
  EXPECT_EQ(bench.row().codexStatus, "active");
  handle_codex_turn_failure(bench.config(), turn, "boom");
  EXPECT_EQ(bench.row().codexStatus, "error");
  EXPECT_EQ(bench.row().codexRecoveryError, "boom");
  // The message is as ordinary as `boom`, but 50000 input tokens turn the outcome from `error`
  // into `expired`, and the count is written into the stored reason.
  turn.max_input_tokens = 50000;
  handle_codex_turn_failure(bench.config(), turn, "unrelated");
  EXPECT_EQ(bench.row().codexStatus, "expired");
  EXPECT_EQ(bench.row().codexRecoveryError,
            "Codex thread expired after recoverable failure (last_input_tokens=50000): unrelated");
  // With the count gone the size can no longer be the cause, so the 413 wording has to bring about
  // `expired` by itself.
  turn.max_input_tokens.reset();
  handle_codex_turn_failure(bench.config(), turn, "HTTP 413 payload too large");
  EXPECT_EQ(bench.row().codexStatus, "expired");
}

TEST(ThreadBinding, LargeSuccessfulTurnExpiresAndTheNextTurnRecovers) {
  StoreBench bench;
  bench.message("user", "first question");
  bench.message("assistant", "first answer");
  // The turn succeeds, yet its 60000 input tokens are enough to expire the thread. They are picked
  // up from a message whose method is just `x`.
  bench.scenario(new_thread_scenario(
      "send {\"method\":\"x\",\"params\":{\"info\":{\"last_token_usage\":{\"input_tokens\":60000}}}}\n"
      "send {\"method\":\"item/agentMessage/delta\",\"params\":{\"delta\":\"ok\"}}\n"
      "send {\"method\":\"turn/completed\",\"params\":{\"turn\":{}}}\n"));
  auto request = bench.request("next question");
  request.conversationId = bench.conversation();
  ASSERT_TRUE(bench.run(request));
  EXPECT_EQ(bench.row().codexStatus, "expired");
  // Expiring marks the row but keeps the thread id in it, so a stored id alone does not mean that
  // the thread can be resumed.
  EXPECT_EQ(bench.row().codexThreadId, "thread-1");

  // Removes what the first run recorded, so the messages read below belong to the second run
  // alone.
  fs::remove(bench.record_path());
  ASSERT_TRUE(bench.run(request));
  const auto sent = bench.stdin_messages();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[2]["method"], "thread/start");
  EXPECT_EQ(sent[2]["params"]["ephemeral"], false);
  const auto& input = sent[3]["params"]["input"];
  // The recovery text comes first and the prompt follows as an item of its own. Neither `next
  // question` nor the reply `ok` of the first run is in the transcript; it holds just the two
  // messages added above.
  ASSERT_EQ(input.size(), 2u);
  EXPECT_EQ(
      input[0]["text"],
      "# Conversation Recovery Context\nThe previous internal Codex thread for this same Mirevak conversation could "
      "not be resumed. Continue from this compact local transcript. Do not mention this recovery note to the "
      "user.\n\nUser: first question\n\nAssistant: first answer\n");
}

TEST(ThreadBinding, ActiveThreadIsResumed) {
  StoreBench bench;
  bench.bind("stored-thread", "active");
  bench.scenario(
      "expect initialize\nsend {\"id\":$ID,\"result\":{}}\nexpect thread/resume\nsend {\"id\":$ID,\"result\":{}}\n"
      "expect turn/start\nsend {\"method\":\"item/agentMessage/delta\",\"params\":{\"delta\":\"hi\"}}\n"
      "send {\"method\":\"turn/completed\",\"params\":{\"turn\":{}}}\n");
  auto request = bench.request();
  request.conversationId = bench.conversation();
  auto outcome = bench.run(request);
  ASSERT_TRUE(outcome) << outcome.error().display();
  // The reply to thread/resume is an empty object, so this id can come from the stored binding
  // alone.
  EXPECT_EQ(outcome->threadId, "stored-thread");
  const auto sent = bench.stdin_messages();
  // Request ids go on counting through the session: 1 for the resume, 2 for the turn.
  EXPECT_EQ(json::dump_compact(sent[2]), R"({"id":1,"method":"thread/resume","params":{"threadId":"stored-thread"}})");
  EXPECT_EQ(sent[3]["id"], 2);
}

TEST(RecoveryContext, BudgetAndFilters) {
  StoreBench bench;
  bench.message("user", std::string(3000, 'x'));
  for (int i = 0; i < 12; ++i) bench.message(i % 2 ? "assistant" : "user", "m" + std::to_string(i));
  bench.message(" USER ", "<system-reminder>only a reminder</system-reminder>");
  bench.message("tool", "never shown");
  bench.message("user", "the   prompt");
  // Three messages drop out first: the reminder leaves no text, the role `tool` is not shown, and
  // the last one equals the prompt once its spaces are collapsed. Of the thirteen left the newest
  // ten are kept, m2 to m11. Had the dropped ones used up places, m2 would be missing.
  auto context = *build_recovery_context(bench.config(), bench.conversation(), "the prompt");
  ASSERT_TRUE(context);
  EXPECT_THAT(*context, ::testing::HasSubstr("\nUser: m2\n\nAssistant: m3\n"));
  EXPECT_THAT(*context, ::testing::EndsWith("\nAssistant: m11\n"));
  // The line break matters: without it m10 and m11 would match as well.
  EXPECT_THAT(*context, ::testing::Not(::testing::HasSubstr("m1\n")));
  EXPECT_THAT(*context, ::testing::Not(::testing::HasSubstr("prompt")));
  EXPECT_EQ(*build_recovery_context(bench.config(), std::nullopt, "x"), std::nullopt);
}

TEST(ConversationRecover, ResumesOrRecordsTheError) {
  StoreBench bench;
  auto recover = [&](const std::string& id, const std::string& cwd) {
    return bench.runtime().block_on(codex_conversation_recover(bench.client(), id, cwd));
  };
  // Both arguments are blank here, and the id is the one reported, so it is checked first.
  EXPECT_EQ(recover("  ", "").error().display(), "会话 ID 不能为空");
  EXPECT_EQ(recover(bench.conversation(), " ").error().display(), "Codex 工作目录不能为空");
  // With no thread bound there is nothing to resume, and the call succeeds without any scenario
  // having been set.
  EXPECT_EQ(records::to_compact(*recover(bench.conversation(), bench.project().string())),
            R"({"conversationId":")" + bench.conversation() + R"(","threadId":null,"status":"unbound","error":null})");

  bench.bind("t9", "active");
  bench.scenario(
      "expect initialize\nsend {\"id\":$ID,\"result\":{}}\nexpect thread/resume\n"
      "send {\"id\":$ID,\"error\":{\"message\":\"no such thread\"}}\n");
  auto failed = recover(bench.conversation(), bench.project().string());
  // A refused resume is still a successful call: the refusal is carried in the record's status and
  // error and stored in the row with the same text. Blank arguments, by contrast, fail the call
  // itself.
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, "error");
  EXPECT_EQ(failed->error, "大模型报错：no such thread");
  EXPECT_EQ(bench.row().codexStatus, "error");
  EXPECT_EQ(bench.row().codexRecoveryError, "大模型报错：no such thread");

  bench.bind("t9", "active");
  // The script ends after the resume, as recovering a conversation starts no turn.
  bench.scenario(
      "expect initialize\nsend {\"id\":$ID,\"result\":{}}\nexpect thread/resume\nsend {\"id\":$ID,\"result\":{}}\n");
  auto resumed = recover(bench.conversation(), bench.project().string());
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->status, "active");
  EXPECT_FALSE(bench.row().codexRecoveryError);
}

}  // namespace
}  // namespace mirevak::agent::testing

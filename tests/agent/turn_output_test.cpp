// The segment and final-text rules, turn ids and token accounting.
#include <gtest/gtest.h>

#include "agent/turn_output.h"

namespace mirevak::agent {
namespace {

// Builds bare notifications and feeds them in order to handle_codex_notification, which gathers
// texts, errors and token counts in a CodexTurnOutputState; final_assistant_text then derives the
// answer from that state. Order matters, because a tool or an approval between two texts begins a
// new segment. capture_codex_turn_id is checked apart from this, on an optional that it fills
// once.
Json delta(const std::string& text) {
  return Json{{"method", "item/agentMessage/delta"}, {"params", {{"delta", text}}}};
}
Json completed(const std::string& text) {
  return Json{{"method", "item/completed"}, {"params", {{"item", {{"type", "agentMessage"}, {"text", text}}}}}};
}
Json started(const std::string& type) {
  return Json{{"method", "item/started"}, {"params", {{"item", {{"type", type}}}}}};
}
Json method(const std::string& name) { return Json{{"method", name}}; }

struct FinalTextCase {
  const char* name;
  std::vector<Json> messages;
  std::string expected;
};

TEST(TurnOutput, FinalTextFollowsTheSegments) {
  // The last segment with text gives the answer: A, a command, then B yields `B`, but A and a
  // command with nothing after it yields `A`. Completed messages within a segment are joined by a
  // blank line, unless there is white space at the join already. Streamed deltas count where no
  // completed text with content has replaced them.
  const std::vector<FinalTextCase> cases = {
      {"deltas joined without separator", {delta("Hel"), delta("lo"), method("turn/completed")}, "Hello"},
      {"last segment wins", {completed("A"), started("commandExecution"), completed("B")}, "B"},
      {"nothing after a tool keeps the earlier text", {completed("A"), started("commandExecution")}, "A"},
      {"two messages of a segment", {completed("one"), completed("two")}, "one\n\ntwo"},
      {"white space at the join adds nothing", {completed("one\n"), completed("two")}, "one\ntwo"},
      {"reasoning does not break a segment", {completed("A"), started("reasoning"), completed("B")}, "A\n\nB"},
      {"approvals break a segment",
       {delta("before"), method("item/fileChange/requestApproval"), delta("after")},
       "after"},
      {"streamed text of an earlier segment", {delta("first"), method("item/commandExecution/outputDelta")}, "first"},
      {"completed text beats streamed text", {delta("streamed"), completed("done")}, "done"},
      {"an empty completed text falls back to the deltas", {delta("x"), completed("")}, "x"},
      {"nothing said", {method("turn/completed")}, ""},
  };
  for (const auto& c : cases) {
    // The state gathers across messages, so each case needs a new one.
    CodexTurnOutputState state;
    for (const auto& m : c.messages) handle_codex_notification(state, m);
    EXPECT_EQ(final_assistant_text(state), c.expected) << c.name;
  }
}

TEST(TurnOutput, ErrorsTokensAndCounts) {
  CodexTurnOutputState state;
  handle_codex_notification(state, Json{{"method", "error"}, {"params", {{"error", {{"message", " m "}}}}}});
  handle_codex_notification(
      state, Json{{"method", "x"}, {"params", {{"info", {{"last_token_usage", {{"input_tokens", 900}}}}}}}});
  // The usage lies under `payload` here and under `params` in the other two messages. Of 900, 400
  // and -5 the largest is kept, so neither a later smaller count nor a negative one changes it.
  handle_codex_notification(
      state, Json{{"payload", {{"type", "token_count"}, {"info", {{"last_token_usage", {{"input_tokens", 400}}}}}}}});
  handle_codex_notification(
      state, Json{{"method", "x"}, {"params", {{"info", {{"last_token_usage", {{"input_tokens", -5}}}}}}}});
  // A blank error text is not taken as an error, but the turn still counts as completed.
  handle_codex_notification(state, Json{{"method", "turn/completed"}, {"params", {{"turn", {{"error", "  "}}}}}});
  EXPECT_EQ(state.last_error, "m");
  EXPECT_EQ(state.max_last_input_tokens, 900u);
  EXPECT_FALSE(state.turn_error);
  EXPECT_TRUE(state.turn_completed);
  EXPECT_EQ(state.message_count, 4u);  // the payload message has no method
}

TEST(TurnOutput, TurnIdComesFromTheFirstMemberFound) {
  struct Case {
    Json message;
    std::optional<std::string> expected;
  };
  // In the fourth case params.turnId is found first and is a number. The search ends there with no
  // id instead of going on to the usable `t4` in the result.
  const std::vector<Case> cases = {
      {Json{{"params", {{"turnId", " t1 "}}}}, "t1"},
      {Json{{"params", {{"turn", {{"id", "t2"}}}}}}, "t2"},
      {Json{{"result", {{"turn", {{"id", "t3"}}}}}}, "t3"},
      {Json{{"params", {{"turnId", 5}}}, {"result", {{"turnId", "t4"}}}}, std::nullopt},
      {Json{{"params", {{"turnId", "  "}}}}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string> slot;
    capture_codex_turn_id(slot, c.message);
    EXPECT_EQ(slot, c.expected) << c.message.dump();
  }
  std::optional<std::string> kept = "first";
  // A slot that already has an id is left alone, so a later message cannot move the turn to
  // another id.
  capture_codex_turn_id(kept, Json{{"params", {{"turnId", "second"}}}});
  EXPECT_EQ(kept, "first");
}

}  // namespace
}  // namespace mirevak::agent

// The rules of the turn projection that the fixtures do not pin down one by
// one: ids, times, text cuts, diff summaries, serialisation and the final
// projection.

#include <gtest/gtest.h>

#include "records/record.h"
#include "turns/apply_turn_event.h"
#include "turns/final_projection.h"
#include "turns/projection_messages.h"
#include "turns/projection_text.h"

namespace mirevak::turns {
namespace {

using records::TurnProjection;

// The default ids match a projection made for "codex-turn-1" and "c1". `at` is the receive time,
// by default 2025-01-01T02:53:20Z, which counts when the params carry no usable time.
TurnEvent event(std::uint64_t seq, std::string method, Json params, Json request_id = nullptr,
                std::int64_t at = 1735700000000) {
  return TurnEvent{"codex-turn-1", "c1", seq, {std::move(method), std::move(params), std::move(request_id), at}};
}

// Applies events numbered from the projection's next sequence.
void apply_all(TurnProjection& p, const std::vector<std::pair<std::string, Json>>& events) {
  for (const auto& [method, params] : events) {
    // A new projection stands at 0, so its first event gets 1; any other number would not be the
    // next in sequence.
    auto e = event(p.eventSeq + 1, method, params);
    // The ids follow the projection, so the same helper serves tests that use another task, such
    // as "codex-turn-r1".
    e.taskId = p.taskId;
    e.conversationId = p.conversationId;
    // A fatal failure leaves only this helper. The calling test goes on with the events applied so
    // far.
    ASSERT_TRUE(apply_turn_event(p, e).applied()) << method;
  }
}

TEST(ProjectionText, SanitizesIdParts) {
  // Each character outside letters, digits, '_' and '-' turns into one hyphen, and hyphens at the
  // ends are cut. Runs are not merged: the space, hyphen and space in "a - b" give three. A
  // multi-byte character still counts once, so "a中b" gets a single hyphen, and a text made only of
  // such characters ends up empty.
  const std::pair<std::string, std::string> cases[] = {
      {"call 1/2", "call-1-2"}, {"a - b", "a---b"},     {"中文", ""},
      {"--x--", "x"},           {"ok_Id-9", "ok_Id-9"}, {"a中b", "a-b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_id_part(in), out) << in;
}

TEST(ProjectionText, FormatsMillisecondTimesOverTheWholeRange) {
  EXPECT_EQ(millis_to_rfc3339(1700000000000), "2023-11-14T22:13:20.000Z");
  // Times before 1970 round down to the second: -1 is 999 ms into the last second of 1969, where
  // plain truncating division would give second 0 and a negative remainder.
  EXPECT_EQ(millis_to_rfc3339(-1), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(millis_to_rfc3339(-62135596800000LL), "0001-01-01T00:00:00.000Z");
  EXPECT_EQ(millis_to_rfc3339(253402300799999LL), "9999-12-31T23:59:59.999Z");
  // One millisecond past year 9999 needs a five-digit year, which RFC 3339 cannot write, so there
  // is no text. INT64_MIN checks the far end in the same way.
  EXPECT_EQ(millis_to_rfc3339(253402300800000LL), std::nullopt);
  EXPECT_EQ(millis_to_rfc3339(INT64_MIN), std::nullopt);
}

TEST(ProjectionText, CreationTimePrefersTheEventsOwnTime) {
  const Json both = {{"startedAtMs", 1700000000000}, {"completedAtMs", 1700000001000}};
  EXPECT_EQ(event_created_at(event(1, "item/started", both)), "2023-11-14T22:13:20.000Z");
  // With both times present the method decides: a completed item takes completedAtMs, while the
  // started item and the approval take startedAtMs.
  EXPECT_EQ(event_created_at(event(1, "item/completed", both)), "2023-11-14T22:13:21.000Z");
  EXPECT_EQ(event_created_at(event(1, "execCommandApproval", both)), "2023-11-14T22:13:20.000Z");
  // A completed item without its own end time falls back to the start time before the receive time
  // is considered.
  EXPECT_EQ(event_created_at(event(1, "item/completed", {{"startedAtMs", 1700000000000}})), "2023-11-14T22:13:20.000Z");
  // Fractions are cut, not rounded: 999.9 ms stays .999 instead of moving to the next second.
  EXPECT_EQ(event_created_at(event(1, "item/completed", {{"completedAtMs", 1700000000999.9}})),
            "2023-11-14T22:13:20.999Z");
  // Not a number, or no date: the receive time.
  EXPECT_EQ(event_created_at(event(1, "item/completed", {{"completedAtMs", "1"}}, nullptr, 0)),
            "1970-01-01T00:00:00.000Z");
  // This is UINT64_MAX. Forced into a signed 64-bit value it would become -1 and pass for a date
  // in 1969, so the expected result is the receive time, 5 ms.
  EXPECT_EQ(event_created_at(event(1, "item/completed", {{"completedAtMs", 18446744073709551615ULL}}, nullptr, 5)),
            "1970-01-01T00:00:00.005Z");
}

TEST(ProjectionText, SummarizesUnifiedDiffs) {
  // The file is named in three header lines but listed once, without the carriage return that ends
  // the first. The "+++" and "---" headers are not counted as changes, which leaves two added
  // lines and one deleted.
  auto s = summarize_diff("diff --git a/x.txt b/x.txt\r\n--- a/x.txt\n+++ b/x.txt\n+new\n-old\n+more\n");
  EXPECT_EQ(s.files, std::vector<std::string>{"x.txt"});
  EXPECT_EQ(s.addedLines, 2u);
  EXPECT_EQ(s.deletedLines, 1u);
  // For a new file the old side is /dev/null, which must not appear in the list.
  s = summarize_diff("--- /dev/null\n+++ b/new.txt\n+a\n");
  EXPECT_EQ(s.files, std::vector<std::string>{"new.txt"});
  EXPECT_EQ(format_diff_stat(0, 0), "");
  EXPECT_EQ(format_diff_stat(10, 3), " (+10 -3)");
}

TEST(ProjectionText, CutsToTheLastUtf16UnitsWithoutSplittingCharacters) {
  EXPECT_EQ(tail_utf16_units("abcdef", 3), "def");
  EXPECT_EQ(tail_utf16_units("ab", 3), "ab");
  // The emoji counts 2: with room for 2 it stays whole, with 1 it goes.
  EXPECT_EQ(tail_utf16_units("a\U0001F600b", 3), "\U0001F600b");
  EXPECT_EQ(tail_utf16_units("a\U0001F600b", 2), "b");
}

TEST(ProjectionText, ErrorTextsOfFailedTurns) {
  // Message and details are trimmed and joined with ": ". A blank message leaves the details
  // alone, and a blank string, a number or a null pointer gives no text at all.
  const Json both = {{"message", " boom "}, {"additionalDetails", "quota"}};
  const Json only_details = {{"message", "  "}, {"additionalDetails", "quota"}};
  const Json blank = "   ";
  const Json number = 5;
  EXPECT_EQ(codex_error_message_text(&both), "boom: quota");
  EXPECT_EQ(codex_error_message_text(&only_details), "quota");
  EXPECT_EQ(codex_error_message_text(&blank), std::nullopt);
  EXPECT_EQ(codex_error_message_text(&number), std::nullopt);
  EXPECT_EQ(codex_error_message_text(nullptr), std::nullopt);
}

TEST(Projection, NewProjectionWritesEveryKeyAndSortsMaps) {
  auto p = records::new_turn_projection("codex-turn-1-2", "c1");
  EXPECT_EQ(p.reducerState.assistantMessageId, "codex-assistant-live-codex-turn-1-2");
  // Inserted in reverse alphabetical order, so the position check below proves sorting and not
  // insertion order.
  p.reducerState.textBuffers["plan:b"] = "x";
  p.reducerState.textBuffers["command-output:a"] = "y";
  const auto text = records::to_compact(p);
  // Unset members are written as null instead of being left out, so a reader finds the same keys
  // in every projection.
  EXPECT_NE(text.find(R"("eventSeq":0,"threadId":null,"turnId":null,"assistantText":"")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("errorMessage":null,"updatedAt":0)"), std::string::npos);
  EXPECT_LT(text.find("command-output:a"), text.find("plan:b"));
  auto back = records::from_text<TurnProjection>(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, p);
  // The request id keeps its JSON type: null, number and string each come back out as they went
  // in.
  EXPECT_EQ(records::to_compact(event(1, "m", Json::object())).find(R"("requestId":null)") != std::string::npos, true);
  EXPECT_NE(records::to_compact(event(1, "m", Json::object(), 7)).find(R"("requestId":7)"), std::string::npos);
  EXPECT_NE(records::to_compact(event(1, "m", Json::object(), "abc")).find(R"("requestId":"abc")"), std::string::npos);
}

TEST(Projection, JoinsStreamedTexts) {
  // Whitespace on either side of the seam means the parts are joined as they are; otherwise a
  // blank line goes between them. Empty parts are skipped and add no separator, and the
  // ideographic space U+3000 counts as whitespace.
  EXPECT_EQ(join_stream_texts({"Hello", " world"}), "Hello world");
  EXPECT_EQ(join_stream_texts({"Hello world", "Next"}), "Hello world\n\nNext");
  EXPECT_EQ(join_stream_texts({"Done.\n", "More"}), "Done.\nMore");
  EXPECT_EQ(join_stream_texts({"", "a", "", "b"}), "a\n\nb");
  EXPECT_EQ(join_stream_texts({"a\u3000", "b"}), "a\u3000b");
}

TEST(Projection, LocalKeysAdvanceTheLocalCounter) {
  auto p = records::new_turn_projection("codex-turn-17-3", "c1");
  EXPECT_EQ(projection_message_id(p, "reasoning", "rs_1-summary-0"),
            "codex-reasoning-codex-turn-17-3-rs_1-summary-0-0");
  p.reducerState.localProjectionSeq = 4;
  ProjectionMessageInput input;
  // An empty key asks for a local one: the counter goes from 4 to 5 and "local-5" takes the place
  // of the key.
  input.id = projection_message_id_or_local(p, "turn-diff", "");
  EXPECT_EQ(input.id, "codex-turn-diff-codex-turn-17-3-local-5-0");
  input.payload = Json::object({{"codexTaskId", "old"}, {"x", 1}});
  auto message = upsert_projection_message(p, input);
  // Writing the message advanced the counter once more, from 5 to 6, and that number is what the
  // metadata carries as both sequence fields. Code that builds a local id and then writes the
  // message therefore uses two numbers.
  EXPECT_EQ(p.reducerState.localProjectionSeq, 6u);
  auto metadata = json::parse(message.metadataJson);
  ASSERT_TRUE(metadata);
  EXPECT_EQ((*metadata)["codexEventSeq"], 6);
  EXPECT_EQ((*metadata)["orchestratorEventSeq"], 6);
  // A member the payload already has keeps its place with the new value.
  EXPECT_EQ(json::dump_compact((*metadata)["orchestratorEventPayload"]), R"({"codexTaskId":"codex-turn-17-3","x":1})");
}

TEST(Projection, FlushOfBlankStreamWritesNothingButClearsIt) {
  auto p = records::new_turn_projection("codex-turn-1", "c1");
  // The started command ends the assistant text streamed so far. That text is only whitespace, so
  // the command is the sole transcript item and no empty assistant message precedes it.
  apply_all(p, {{"item/agentMessage/delta", {{"delta", "  \n"}}},
                {"item/started", {{"item", {{"type", "commandExecution"}, {"id", "c"}}}}}});
  ASSERT_EQ(p.transcriptItems.size(), 1u);
  EXPECT_EQ(p.transcriptItems[0].id, "codex-command-codex-turn-1-c-0");
  EXPECT_EQ(p.assistantText, "");
}

TEST(Projection, CommandOutputKeepsTheLast1200Units) {
  auto p = records::new_turn_projection("codex-turn-1", "c1");
  apply_all(p, {{"item/commandExecution/outputDelta", {{"itemId", "c"}, {"delta", std::string(1500, 'x')}}},
                {"item/commandExecution/outputDelta", {{"itemId", "c"}, {"delta", "\U0001F600"}}}});
  const auto& text = p.reducerState.textBuffers.at("command-output:c");
  // The first delta is cut from 1500 to 1200 units. The emoji adds 2, so two more leading x's go:
  // 1198 + 2 = 1200.
  EXPECT_EQ(text, std::string(1198, 'x') + "\U0001F600");
  EXPECT_EQ(p.transcriptItems.back().content, text);
}

TEST(FinalProjection, SucceededTurnAlwaysGetsAnAssistantMessage) {
  auto p = records::new_turn_projection("codex-turn-r1", "c1");
  apply_all(p, {{"mirevak/codex/turnStarted", Json::object()}});
  // Works on a copy and returns the final event, the record to store and the finished projection.
  // The closing event takes the next sequence, 2, which is also the snapshot's.
  auto done = finalize_turn_projection(p, "succeeded", 1700000000000);
  ASSERT_TRUE(done);
  EXPECT_EQ(p.eventSeq, 1u);  // the input stays as it was
  EXPECT_EQ(done->event.eventSeq, 2u);
  EXPECT_EQ(done->record.snapshot_seq, 2);
  EXPECT_EQ(done->projection.status, "succeeded");
  // No turn id was reported, so the message id is built from the conversation and the task. With
  // turn "u1", as in the next test, it ends in "u1" instead.
  EXPECT_EQ(json::dump_compact(done->event.message.params),
            R"({"status":"succeeded","assistantMessageId":"codex-assistant-c1-codex-turn-r1","queuePaused":false})");
  ASSERT_EQ(done->record.messages.size(), 1u);
  const auto& assistant = done->record.messages.back();
  EXPECT_EQ(assistant.role, "assistant");
  EXPECT_EQ(assistant.content, "");
  EXPECT_EQ(assistant.created_at, "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(assistant.metadata_json,
            R"({"codexAppServer":true,"codexTaskId":"codex-turn-r1","codexThreadId":null,"codexTurnId":null,)"
            R"("codexTerminalStatus":"succeeded","codexPartial":false})");
}

TEST(FinalProjection, PartialTurnsMarkRetainedMessagesAndDropTheCandidateId) {
  auto p = records::new_turn_projection("codex-turn-r1", "c1");
  apply_all(p, {{"turn/started", {{"threadId", "t"}, {"turn", {{"id", "u1"}}}}},
                {"item/agentMessage/delta", {{"delta", " \n "}}},
                {"item/started", {{"item", {{"type", "tool"}, {"id", "a"}}}}}});
  // A message that is not an object's metadata, and one that takes the
  // assistant message's id.
  p.transcriptItems.push_back({"odd", "c1", "system", "x", "[1]", "t"});
  p.transcriptItems.push_back({"codex-assistant-c1-u1", "c1", "system", "x", "{}", "t"});
  // The transcript is held in two places, and both must agree before finalizing.
  p.reducerState.transcriptItems = p.transcriptItems;
  auto done = finalize_turn_projection(p, "failed", 1700000000000);
  ASSERT_TRUE(done);
  // The streamed text is blank and there is no error, so a failed turn gets no assistant message
  // and no id for one.
  EXPECT_EQ(done->record.stable_assistant_message_id, std::nullopt);
  EXPECT_EQ(done->event.message.params["assistantMessageId"], nullptr);
  EXPECT_EQ(done->event.message.params["queuePaused"], true);
  // Three items went in. The one occupying the assistant message's id is dropped, the tool message
  // gains the retained mark, and "[1]" stays as it is because a member cannot be added to an
  // array.
  ASSERT_EQ(done->record.messages.size(), 2u);
  EXPECT_NE(done->record.messages[0].metadata_json.find(R"("codexRetainedPartial":true})"), std::string::npos);
  EXPECT_EQ(done->record.messages[1].metadata_json, "[1]");
  EXPECT_NE(done->projection.reducerState.transcriptItems[0].metadataJson.find("codexRetainedPartial"),
            std::string::npos);

  // The earlier call left `p` unchanged, so it can be finalized again. With real text the
  // assistant message exists and takes the id itself, even for a cancelled turn.
  p.assistantText = p.reducerState.assistantStreamState.text = "partial words";
  auto cancelled = finalize_turn_projection(p, "cancelled", 1700000000000);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->record.stable_assistant_message_id, "codex-assistant-c1-u1");
  EXPECT_EQ(cancelled->record.messages.back().content, "partial words");
}

TEST(FinalProjection, FailedTurnKeepsItsErrorWhereTheReplyWouldBe) {
  auto p = records::new_turn_projection("codex-turn-r1", "c1");
  apply_all(
      p, {{"turn/completed", {{"turn", {{"status", "failed"}, {"error", {{"message", "429 Too Many Requests"}}}}}}}});
  // The reply is empty, yet a message is still written: its metadata carries the error, and the
  // event names both the message and the error.
  for (const std::string status : {"failed", "interrupted"}) {
    auto done = finalize_turn_projection(p, status, 1700000000000);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->event.message.params["assistantMessageId"], "codex-assistant-c1-codex-turn-r1");
    EXPECT_EQ(done->event.message.params["errorMessage"], "429 Too Many Requests");
    ASSERT_EQ(done->record.messages.size(), 1u);
    EXPECT_EQ(done->record.messages[0].content, "");
    EXPECT_NE(done->record.messages[0].metadata_json.find(R"("codexErrorMessage":"429 Too Many Requests")"),
              std::string::npos);
  }
  // A stop by the user, and a failure without any text, leave no error behind.
  auto cancelled = finalize_turn_projection(p, "cancelled", 1700000000000);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->record.messages.size(), 0u);
  EXPECT_FALSE(cancelled->event.message.params.contains("errorMessage"));
  // A blank error counts as none, so again no message is written.
  p.errorMessage = " ";
  EXPECT_EQ(finalize_turn_projection(p, "failed", 1700000000000)->record.messages.size(), 0u);
}

TEST(FinalProjection, RefusesSequenceOverflowAndUnrepresentableTimes) {
  auto p = records::new_turn_projection("codex-turn-r1", "c1");
  p.eventSeq = UINT64_MAX;
  // The next sequence would wrap to 0. Time 0 is valid, so only the sequence can be the cause.
  EXPECT_EQ(finalize_turn_projection(p, "failed", 0).error().display(), "Codex finalized event sequence overflow");
  // Reset so that the time, far beyond year 9999, is what gets refused.
  p.eventSeq = 0;
  EXPECT_EQ(finalize_turn_projection(p, "succeeded", INT64_MAX).error().display(),
            "Codex finalized event timestamp is invalid");
}

}  // namespace
}  // namespace mirevak::turns

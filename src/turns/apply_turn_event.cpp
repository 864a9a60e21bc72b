/*
 * Folds one event into a turn's projection. Identity and sequence are checked before anything is
 * written, then the head and ids move on. The fast path takes assistant text and retried errors;
 * what it refuses is flushed and then dispatched by method name. Both routes end by copying the
 * stream text into the projection. Events must arrive in sequence order without gaps.
 */
#include "turns/apply_turn_event.h"

#include <algorithm>

#include "base/text.h"
#include "turns/projection_messages.h"
#include "turns/projection_text.h"
#include "turns/tool_messages.h"

namespace mirevak::turns {

namespace {

constexpr std::uint32_t kMaxRetryAttempt = 5;

bool first_is_space(std::string_view text) { return base::is_whitespace(base::decode_at(text, 0).value); }

// Needs non-empty text, as size() - 1 would wrap. Bytes of the form 10xxxxxx continue a sequence,
// so the loop goes back at most three bytes: U+3000, stored as E3 80 80, is decoded from E3.
bool last_is_space(std::string_view text) {
  // Step back to the start of the last UTF-8 sequence.
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && text.size() - i < 4) --i;
  return base::is_whitespace(base::decode_at(text, i).value);
}

// The pieces are views into the stream, which must stay unchanged until the join has returned its
// own string.
std::string stream_text(const records::CodexAssistantStreamState& stream, bool with_delta) {
  std::vector<std::string_view> pieces(stream.completedTexts.begin(), stream.completedTexts.end());
  if (with_delta) pieces.push_back(stream.activeDelta);
  return join_stream_texts(pieces);
}

void apply_item(records::TurnProjection& projection, const TurnEvent& event) {
  const Json* item = object_member(event.message.params, "item");
  if (!item) return;
  const auto type = text_member(*item, "type");
  // An agentMessage gets this far when it has just started or its completed text is empty, because
  // the fast path refuses both.
  if (type.empty() || type == "agentMessage" || type == "userMessage" || type == "hookPrompt") return;
  const bool completed = event.message.method == "item/completed";
  if (type == "reasoning") {
    if (completed) apply_completed_reasoning(projection, event, *item);
  } else if (type == "contextCompaction") {
    if (completed) apply_context_compaction(projection, event, *item);
  } else if (type == "commandExecution") {
    apply_command_execution(projection, event, *item);
  } else if (type == "plan") {
    apply_plan_item(projection, event, *item);
  } else {
    // Any type not named above is handled as a tool item, both when started and when completed.
    apply_tool_item(projection, event, *item, type);
  }
}

// A status outside those named here leaves the projection's status and error as they were.
void apply_turn_completed(records::TurnProjection& projection, const TurnEvent& event) {
  const Json* turn = object_member(event.message.params, "turn");
  if (!turn) return;
  const auto status = text_member(*turn, "status");
  if (status == "completed") {
    projection.status = "succeeded";
    projection.errorMessage.reset();
  } else if (status == "failed" || status == "canceled" || status == "cancelled") {
    // Both spellings of the cancelled status are stored as "cancelled".
    projection.status = status == "failed" ? "failed" : "cancelled";
    projection.errorMessage = codex_error_message_text(member(*turn, "error"));
  }
}

void apply_codex_notification(records::TurnProjection& projection, const TurnEvent& event) {
  const auto& m = event.message.method;
  if (m == "item/reasoning/summaryTextDelta")
    apply_reasoning_summary_delta(projection, event);
  else if (m == "item/started" || m == "item/completed")
    apply_item(projection, event);
  else if (m == "item/plan/delta")
    apply_plan_delta(projection, event);
  else if (m == "turn/diff/updated")
    apply_turn_diff(projection, event);
  else if (m == "item/commandExecution/outputDelta")
    apply_command_output(projection, event);
  else if (m == "item/autoApprovalReview/started" || m == "item/autoApprovalReview/completed")
    apply_auto_approval_review(projection, event);
  else if (is_approval_request_method(m))
    apply_approval_request(projection, event);
  else if (m == kServerRequestAutoResolvedMethod)
    apply_approval_resolution(projection, event);
  else if (m == "turn/completed")
    apply_turn_completed(projection, event);
}

// The fast paths of the assistant stream and of retried errors; true when
// one of them took the event.
bool apply_fast_path(records::TurnProjection& projection, const TurnEvent& event) {
  auto& state = projection.reducerState;
  auto& stream = state.assistantStreamState;
  if (event.message.method == "error") {
    const Json* retry = member(event.message.params, "willRetry");
    // Just a JSON true counts as a retry; a missing value or the string "true" sends the error
    // down the general path.
    if (!retry || !retry->is_boolean() || !retry->get<bool>()) return false;
    // The count stops at the maximum: 4 becomes 5, and 5 stays 5.
    state.codexRetryAttempt = std::min(state.codexRetryAttempt + 1, kMaxRetryAttempt);
    return true;
  }
  if (event.message.method == "item/agentMessage/delta") {
    const auto delta = text_member(event.message.params, "delta");
    if (delta.empty()) return false;
    stream.activeDelta += delta;
    // The text is rebuilt from all pieces. With "A" completed, the deltas "B" and "C" give "A", a
    // blank line, then "BC".
    stream.text = stream_text(stream, true);
    state.codexRetryAttempt = 0;
    return true;
  }
  if (event.message.method == "item/completed") {
    const Json* item = object_member(event.message.params, "item");
    if (!item || text_member(*item, "type") != "agentMessage") return false;
    const auto text = text_member(*item, "text");
    if (text.empty()) return false;
    stream.completedTexts.push_back(text);
    // The completed text replaces its deltas; left in place, they would show up again after it
    // with the next delta.
    stream.activeDelta.clear();
    stream.text = stream_text(stream, false);
    state.codexRetryAttempt = 0;
    return true;
  }
  return false;
}

}  // namespace

std::string join_stream_texts(const std::vector<std::string_view>& pieces) {
  std::string out;
  for (auto piece : pieces) {
    if (piece.empty()) continue;
    // "a" and "b" are set apart by a blank line, while "a " and "b" become "a b". Both helpers
    // need non-empty text, which the two emptiness checks ensure.
    if (!out.empty() && !last_is_space(out) && !first_is_space(piece)) out += "\n\n";
    out += piece;
  }
  return out;
}

TurnEventApplyOutcome apply_turn_event(records::TurnProjection& projection, const TurnEvent& event) {
  using Kind = TurnEventApplyOutcome::Kind;
  if (event.taskId != projection.taskId || event.conversationId != projection.conversationId)
    return {Kind::IdentityMismatch};
  const auto head = projection.eventSeq;
  // Tested before the subtraction, so the difference below is at least 1. With the head at 5,
  // event 7 is a gap that expects 6.
  if (event.eventSeq <= head) return {Kind::Duplicate};
  if (event.eventSeq - head > 1) return {Kind::SequenceGap, head + 1, event.eventSeq};

  // The head moves even if no rule matches the event; otherwise the next one would be reported as
  // a gap.
  projection.eventSeq = event.eventSeq;
  projection.updatedAt = event.message.receivedAt;
  if (auto thread = text_member(event.message.params, "threadId"); !thread.empty()) projection.threadId = thread;
  auto turn = text_member(event.message.params, "turnId");
  if (turn.empty())
    if (const Json* t = object_member(event.message.params, "turn")) turn = text_member(*t, "id");
  if (!turn.empty()) projection.turnId = turn;

  if (!apply_fast_path(projection, event)) {
    flush_assistant_process(projection, event);
    apply_codex_notification(projection, event);
    // An error that is not retried keeps the count reached so far; any other event on this path
    // ends the run of retries.
    if (event.message.method != "error") projection.reducerState.codexRetryAttempt = 0;
  }
  projection.assistantText = projection.reducerState.assistantStreamState.text;
  // Messages are written into both lists as they are made; a projection
  // read back from elsewhere whose lists disagree is brought in step here.
  if (projection.transcriptItems.size() != projection.reducerState.transcriptItems.size())
    projection.transcriptItems = projection.reducerState.transcriptItems;
  return {Kind::Applied};
}

}  // namespace mirevak::turns

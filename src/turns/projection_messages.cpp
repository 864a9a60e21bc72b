/*
 * Turns agent events into transcript messages held in a projection. The handlers read the event's
 * loosely typed parameters, build a ProjectionMessageInput and pass it to
 * upsert_projection_message, which replaces a message with the same id or appends a new one.
 * Streamed reasoning and plan text gathers in reducerState.textBuffers; the completed item
 * overwrites the buffer under the same kind of key, so its text takes the place of the pieces.
 * localProjectionSeq is shared: it numbers each upsert and also supplies ids for messages that
 * have none.
 */
#include "turns/projection_messages.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/text.h"
#include "turns/projection_text.h"

namespace mirevak::turns {

namespace {

// Membership has two effects here: the event is dated by its start time, and it ends the current
// stretch of streamed assistant text.
constexpr std::string_view kApprovalRequestMethods[] = {
    "item/commandExecution/requestApproval", "item/fileChange/requestApproval", "item/permissions/requestApproval",
    "applyPatchApproval", "execCommandApproval"};

// A JSON number as Unix milliseconds: integers as they are (capped at the
// largest signed value), fractions truncated toward zero.
std::optional<std::int64_t> number_millis(const Json& value) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // Tested before is_number_integer, which is true for unsigned values as well; reading a huge one
  // as signed would give a wrong number.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    // The bounds lie just inside the signed 64-bit range, because casting a double outside it is
    // undefined. Within them 1500.9 becomes 1500 and -1500.9 becomes -1500.
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

void set_member(Json& object, std::string_view key, Json value) {
  // operator[] keeps an existing member's place and appends a new one.
  object[std::string(key)] = std::move(value);
}

// Returns the whole text gathered so far, as a reference into the projection. Callers copy it
// before they hand the projection on to be changed.
const std::string& buffer_append(TurnProjection& projection, const std::string& key, std::string_view delta) {
  auto& text = projection.reducerState.textBuffers[key];
  text += delta;
  return text;
}

}  // namespace

bool is_approval_request_method(std::string_view method) {
  return std::find(std::begin(kApprovalRequestMethods), std::end(kApprovalRequestMethods), method) !=
         std::end(kApprovalRequestMethods);
}

// The same kind, task and key give the same id, which is what lets a later event replace an
// earlier message. Kind "plan", task "t1" and key "i7" give codex-plan-t1-i7-0, if cleaning leaves
// the parts unchanged.
std::string projection_message_id(const TurnProjection& projection, std::string_view kind, std::string_view key) {
  return fmt::format("codex-{}-{}-{}-0", kind, sanitize_id_part(projection.reducerState.taskId), sanitize_id_part(key));
}

// Without a key the id comes from the counter, so each such call names a new message. The upsert
// that follows counts again: from 4, the id holds local-5 and the message is numbered 6.
std::string projection_message_id_or_local(TurnProjection& projection, std::string_view kind, std::string_view key) {
  if (!key.empty()) return projection_message_id(projection, kind, key);
  const auto n = ++projection.reducerState.localProjectionSeq;
  return projection_message_id(projection, kind, fmt::format("local-{}", n));
}

// Prefers the start time for events that begin something and the completion time for the rest,
// then the other of the two, then the time of receipt.
std::string event_created_at(const TurnEvent& event) {
  const bool started_first =
      event.message.method.ends_with("/started") || is_approval_request_method(event.message.method);
  const std::string_view order[2] = {started_first ? "startedAtMs" : "completedAtMs",
                                     started_first ? "completedAtMs" : "startedAtMs"};
  for (auto key : order) {
    const Json* value = member(event.message.params, key);
    if (!value || !value->is_number()) continue;
    if (auto millis = number_millis(*value)) {
      if (auto text = millis_to_rfc3339(*millis)) return *text;
    }
    // Only a missing or non-numeric time leads to the second key. A number that cannot be turned
    // into a date ends the search, and the time of receipt is used.
    break;
  }
  if (auto text = millis_to_rfc3339(event.message.receivedAt)) return *text;
  // A fixed valid date keeps the field filled even when the time of receipt cannot be formatted.
  return "1970-01-01T00:00:00.000Z";
}

// Writes one message to both transcript lists and returns a copy of it. input.id is the identity:
// an existing message keeps its position but has its content, metadata and creation time replaced.
ProjectionMessage upsert_projection_message(TurnProjection& projection, const ProjectionMessageInput& input) {
  auto& state = projection.reducerState;
  // Counts upserts and is not the event's own eventSeq. It rises on a replacement too, so a
  // rewritten message carries a higher number than before.
  const auto n = ++state.localProjectionSeq;
  const std::pair<std::string_view, const std::string*> ids[] = {
      {"codexThreadId", &input.threadId},
      {"codexTurnId", &input.turnId},
      {"codexItemId", &input.itemId},
      {"codexRequestId", &input.requestId},
  };

  Json metadata = Json::object();
  metadata["codexAppServer"] = true;
  if (!state.taskId.empty()) metadata["codexTaskId"] = state.taskId;
  metadata["codexEventSeq"] = n;
  // Ids that are empty are left out instead of being stored as empty strings.
  for (const auto& [key, value] : ids)
    if (!value->empty()) set_member(metadata, key, *value);
  metadata["orchestratorEventSeq"] = n;
  metadata["orchestratorEventType"] = input.eventType;
  // Anything but an object is dropped here, since the ids below need an object to go into. They
  // are set last and so win over members of the same name in the input.
  Json payload = input.payload.is_object() ? input.payload : Json::object();
  if (!state.taskId.empty()) set_member(payload, "codexTaskId", state.taskId);
  for (const auto& [key, value] : ids)
    if (!value->empty()) set_member(payload, key, *value);
  metadata["orchestratorEventPayload"] = std::move(payload);

  ProjectionMessage message{input.id,      projection.conversationId,    input.role,
                            input.content, json::dump_compact(metadata), input.createdAt};
  // Records ids in order of first appearance; a replacement neither moves an id nor adds it twice.
  if (std::find(state.persistableOrder.begin(), state.persistableOrder.end(), input.id) == state.persistableOrder.end())
    state.persistableOrder.push_back(input.id);
  auto it = std::find_if(state.transcriptItems.begin(), state.transcriptItems.end(),
                         [&](const ProjectionMessage& m) { return m.id == input.id; });
  // Taken before the push_back below, which may invalidate the iterator. For a new message it
  // equals the old size.
  const auto index = static_cast<std::size_t>(it - state.transcriptItems.begin());
  if (it != state.transcriptItems.end())
    *it = message;
  else
    state.transcriptItems.push_back(message);
  // The projection's own list mirrors the reducer's; keeping it in step here
  // spares a copy of the whole transcript at every event.
  auto& mirror = projection.transcriptItems;
  // Relies on both lists having the same order. With three messages in each, index 1 replaces the
  // second and index 3 appends a fourth.
  if (index < mirror.size())
    mirror[index] = message;
  else if (index == mirror.size())
    mirror.push_back(message);
  return message;
}

namespace {

// Decides which events close the assistant text streamed so far: command output, automatic
// reviews, approval requests and items that stand for work.
bool flushes_assistant_stream(const TurnEvent& event) {
  const auto& m = event.message.method;
  if (m == "item/commandExecution/outputDelta" || m == "item/autoApprovalReview/started" ||
      m == "item/autoApprovalReview/completed" || m == kServerRequestAutoResolvedMethod ||
      is_approval_request_method(m))
    return true;
  if (m != "item/started" && m != "item/completed") return false;
  const Json* item = object_member(event.message.params, "item");
  if (!item) return false;
  const auto type = text_member(*item, "type");
  // Reasoning, messages and hook prompts do not interrupt the text, and neither does an item
  // without a type.
  return !type.empty() && type != "reasoning" && type != "agentMessage" && type != "userMessage" &&
         type != "hookPrompt";
}

}  // namespace

// Moves the text streamed so far into a system message of its own, so that what the assistant
// wrote before a step stays apart from what it writes after it. Does nothing if the event does not
// interrupt or no text is waiting.
void flush_assistant_process(TurnProjection& projection, const TurnEvent& event) {
  auto& stream = projection.reducerState.assistantStreamState;
  if (!flushes_assistant_stream(event) || stream.text.empty()) return;
  const auto threadId = text_member(event.message.params, "threadId");
  const auto turnId = text_member(event.message.params, "turnId");
  std::string itemId;
  // Item events carry the id inside "item", others directly in the parameters; the nested one is
  // preferred.
  if (const Json* item = object_member(event.message.params, "item")) itemId = text_member(*item, "id");
  if (itemId.empty()) itemId = text_member(event.message.params, "itemId");
  // Text of spaces only gives no message, but is still cleared below.
  if (!base::is_blank(stream.text)) {
    ProjectionMessageInput input;
    input.id =
        projection_message_id_or_local(projection, "assistant.process", first_non_empty({itemId, turnId, threadId}));
    input.role = "system";
    input.content = stream.text;
    input.eventType = "assistant.process";
    input.payload = Json::object({{"text", stream.text}});
    input.createdAt = event_created_at(event);
    input.threadId = threadId;
    input.turnId = turnId;
    input.itemId = itemId;
    upsert_projection_message(projection, input);
  }
  // Must come after the upsert, because `stream` refers to the live state that the message is
  // built from.
  stream = {};
  projection.reducerState.codexRetryAttempt = 0;
}

namespace {

// Deltas and completed items both build their buffer key here, so they meet in the same buffer.
std::string reasoning_key(std::string_view thread, std::string_view turn, std::string_view item, std::uint64_t index) {
  return fmt::format("reasoning:{}:{}:{}:summary:{}", thread, turn, item, index);
}

void write_reasoning(TurnProjection& projection, const TurnEvent& event, const std::string& text,
                     const std::string& threadId, const std::string& turnId, const std::string& itemId,
                     std::uint64_t index, const std::string& createdAt) {
  ProjectionMessageInput input;
  // Item and summary index name the message, so each summary part has its own: item "i7", index 2
  // gives the key i7-summary-2.
  input.id = projection_message_id(projection, "reasoning", fmt::format("{}-summary-{}", itemId, index));
  input.role = "system";
  input.content = text;
  input.eventType = "reasoning_text";
  input.payload = Json::object({{"text", text}, {"codexReasoningKind", "summary"}, {"codexContentIndex", index}});
  input.createdAt = createdAt;
  input.threadId = threadId;
  input.turnId = turnId;
  input.itemId = itemId;
  (void)event;
  upsert_projection_message(projection, input);
}

// Looks at the type only: an empty string passes, while a missing member or a number does not.
bool is_string_member(const Json& params, std::string_view key) {
  const Json* m = member(params, key);
  return m && m->is_string();
}

}  // namespace

// Adds one streamed piece to its summary part and rewrites that part's message. An event with a
// member missing or of the wrong type is ignored before anything changes.
void apply_reasoning_summary_delta(TurnProjection& projection, const TurnEvent& event) {
  const Json& p = event.message.params;
  for (auto key : {"delta", "threadId", "turnId", "itemId"})
    if (!is_string_member(p, key)) return;
  const Json* index_value = member(p, "summaryIndex");
  if (!index_value || !index_value->is_number_integer()) return;
  // A negative index must be refused before the unsigned read, where -1 would turn into
  // 18446744073709551615.
  if (!index_value->is_number_unsigned() && index_value->get<std::int64_t>() < 0) return;
  const auto index = index_value->get<std::uint64_t>();
  const auto threadId = text_member(p, "threadId");
  const auto turnId = text_member(p, "turnId");
  const auto itemId = text_member(p, "itemId");
  const auto& text = buffer_append(projection, reasoning_key(threadId, turnId, itemId, index), text_member(p, "delta"));
  // The message gets the full text and not just the piece: "ab" followed by "c" writes "abc".
  write_reasoning(projection, event, std::string(text), threadId, turnId, itemId, index, event_created_at(event));
}

void apply_completed_reasoning(TurnProjection& projection, const TurnEvent& event, const Json& item) {
  const auto itemId = text_member(item, "id");
  if (itemId.empty()) return;
  const Json* summary = member(item, "summary");
  if (!summary || !summary->is_array()) return;
  std::vector<std::string> parts;
  // A part may be a plain string or an object with a "text" member; other kinds leave the text
  // empty and are dropped.
  for (const auto& part : *summary) {
    std::string text;
    if (part.is_string())
      text = part.get<std::string>();
    else if (part.is_object())
      text = text_member(part, "text");
    if (!text.empty()) parts.push_back(std::move(text));
  }
  if (parts.empty()) return;
  const auto threadId = text_member(event.message.params, "threadId");
  const auto turnId = text_member(event.message.params, "turnId");
  const auto createdAt = event_created_at(event);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // A part of spaces only is passed over but keeps its number, so "a", " ", "b" are written at 0
    // and 2.
    if (base::is_blank(parts[i])) continue;
    // Assigned, not appended: the completed text replaces the pieces gathered from deltas.
    projection.reducerState.textBuffers[reasoning_key(threadId, turnId, itemId, i)] = parts[i];
    write_reasoning(projection, event, parts[i], threadId, turnId, itemId, i, createdAt);
  }
}

namespace {

void write_plan(TurnProjection& projection, const TurnEvent& event, const std::string& itemId, const std::string& text,
                Json payload) {
  ProjectionMessageInput input;
  input.id = projection_message_id(projection, "plan", itemId);
  input.role = "system";
  input.content = text;
  // Used for completed plans as well as deltas, so the event type does not tell the two apart.
  input.eventType = "item.plan.delta";
  input.payload = std::move(payload);
  input.createdAt = event_created_at(event);
  input.threadId = text_member(event.message.params, "threadId");
  input.turnId = text_member(event.message.params, "turnId");
  input.itemId = itemId;
  upsert_projection_message(projection, input);
}

}  // namespace

void apply_plan_delta(TurnProjection& projection, const TurnEvent& event) {
  const auto itemId = text_member(event.message.params, "itemId");
  const auto delta = text_member(event.message.params, "delta");
  if (itemId.empty() || delta.empty()) return;
  // A copy on purpose, as the projection that owns the buffer is changed by the call below.
  const std::string text = buffer_append(projection, "plan:" + itemId, delta);
  write_plan(projection, event, itemId, text, Json::object({{"codexItemType", "plan"}, {"text", text}}));
}

void apply_plan_item(TurnProjection& projection, const TurnEvent& event, const Json& item) {
  const auto itemId = text_member(item, "id");
  const auto text = text_member(item, "text");
  if (itemId.empty() || text.empty()) return;
  // With "ab" gathered and a completed text of "abc", the buffer becomes "abc" and not "ababc".
  projection.reducerState.textBuffers["plan:" + itemId] = text;
  write_plan(projection, event, itemId, text, Json::object({{"text", text}, {"codexItemType", "plan"}}));
}

void apply_turn_diff(TurnProjection& projection, const TurnEvent& event) {
  const auto diff = text_member(event.message.params, "diff");
  // A blank diff changes nothing, so an earlier summary for the turn stays in place.
  if (base::is_blank(diff)) return;
  const auto threadId = text_member(event.message.params, "threadId");
  const auto turnId = text_member(event.message.params, "turnId");
  const auto summary = summarize_diff(diff);
  const auto f = summary.files.size();
  const auto content = fmt::format("Changed {} {}{}", f, f == 1 ? "file" : "files",
                                   format_diff_stat(summary.addedLines, summary.deletedLines));
  ProjectionMessageInput input;
  // Keyed by the turn, so a later diff replaces the turn's message. Nothing is merged: counts and
  // files come from the newest diff alone.
  input.id = projection_message_id_or_local(projection, "turn-diff", first_non_empty({turnId, threadId}));
  input.role = "system";
  input.content = content;
  input.eventType = "turn.diff.updated";
  input.payload = Json::object({{"summary", content},
                                {"diff", diff},
                                {"files", summary.files},
                                {"addedLines", summary.addedLines},
                                {"deletedLines", summary.deletedLines}});
  input.createdAt = event_created_at(event);
  input.threadId = threadId;
  input.turnId = turnId;
  upsert_projection_message(projection, input);
}

void apply_context_compaction(TurnProjection& projection, const TurnEvent& event, const Json& item) {
  const auto itemId = text_member(item, "id");
  const auto threadId = text_member(event.message.params, "threadId");
  const auto turnId = text_member(event.message.params, "turnId");
  ProjectionMessageInput input;
  // Events for the same item share one message. Without an item id the turn id is the key, and
  // without either the local counter makes a new message each time.
  input.id = projection_message_id_or_local(projection, "context.compacted", first_non_empty({itemId, turnId}));
  input.role = "system";
  input.content = "Context compacted";
  input.eventType = "context.compacted";
  input.payload = Json::object({{"summary", "Context compacted"}, {"codexItemType", "contextCompaction"}});
  input.createdAt = event_created_at(event);
  input.threadId = threadId;
  input.turnId = turnId;
  input.itemId = itemId;
  upsert_projection_message(projection, input);
}

}  // namespace mirevak::turns

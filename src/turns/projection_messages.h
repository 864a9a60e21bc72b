#pragma once
// The chat messages a turn's projection writes: every rule fills a
// ProjectionMessageInput and upsert_projection_message stores it, replacing
// an earlier message with the same id in place. Streamed texts accumulate in
// the reducer's text buffers so each delta rewrites one message.

#include <string>
#include <string_view>

#include "base/json.h"
#include "records/turn_projection.h"
#include "turns/turn_event.h"

namespace mirevak::turns {

using records::ProjectionMessage;
using records::TurnProjection;

struct ProjectionMessageInput {
  std::string id;
  std::string role;  // "system" or "tool"
  std::string content;
  std::string eventType;
  std::string createdAt;
  std::string threadId;
  std::string turnId;
  std::string itemId;
  std::string requestId;
  Json payload = Json::object();
};

// "codex-{kind}-{task}-{key}-0" with the task id and key sanitised.
std::string projection_message_id(const TurnProjection& projection, std::string_view kind, std::string_view key);
// The same, an empty key first replaced by "local-{n}" from the local counter.
std::string projection_message_id_or_local(TurnProjection& projection, std::string_view kind, std::string_view key);

// The creation time a message of this event shows: a time the agent put in
// the params, else the time the event was received.
std::string event_created_at(const TurnEvent& event);

ProjectionMessage upsert_projection_message(TurnProjection& projection, const ProjectionMessageInput& input);

// Turns the streamed assistant text into an "assistant.process" message
// when a tool, command output, review or approval follows it.
void flush_assistant_process(TurnProjection& projection, const TurnEvent& event);

void apply_reasoning_summary_delta(TurnProjection& projection, const TurnEvent& event);
void apply_completed_reasoning(TurnProjection& projection, const TurnEvent& event, const Json& item);
void apply_plan_delta(TurnProjection& projection, const TurnEvent& event);
void apply_plan_item(TurnProjection& projection, const TurnEvent& event, const Json& item);
void apply_turn_diff(TurnProjection& projection, const TurnEvent& event);
void apply_context_compaction(TurnProjection& projection, const TurnEvent& event, const Json& item);

bool is_approval_request_method(std::string_view method);

}  // namespace mirevak::turns

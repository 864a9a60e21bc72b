#pragma once
// What the agent's messages of one turn leave behind: the streamed and
// completed assistant texts by segment, the errors, the largest input token
// count and whether the turn completed. A segment is the stretch of agent
// output between two tool or approval activities; the assistant's answer is
// the last segment that said something.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace mirevak::agent {

struct CodexTurnOutputState {
  std::optional<std::uint64_t> max_last_input_tokens;
  std::string streamed_text;
  std::vector<std::string> completed_texts;
  std::string previous_streamed_text;
  std::vector<std::string> previous_completed_texts;
  std::optional<std::string> turn_error;
  std::optional<std::string> last_error;
  std::uint64_t message_count = 0;
  std::uint64_t agent_message_count = 0;
  bool turn_completed = false;
};

// Applies one incoming message (any JSON value; only objects count).
void handle_codex_notification(CodexTurnOutputState& state, const Json& message);

// Joins non-empty parts, putting "\n\n" between two parts unless white space
// already stands at the join.
std::string join_text_parts(const std::vector<std::string>& parts);

// The first non-empty of: the completed texts, the streamed text, the
// previous segment's completed texts; else the previous streamed text.
std::string final_assistant_text(const CodexTurnOutputState& state);

// Fills an empty slot with the first of params.turnId, params.turn.id,
// result.turnId, result.turn.id that is present, when it is a non-blank text.
void capture_codex_turn_id(std::optional<std::string>& slot, const Json& message);

}  // namespace mirevak::agent

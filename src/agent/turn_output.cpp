/*
 * Folds the messages of one turn, one at a time and in order of arrival, into a
 * CodexTurnOutputState. Each object is first searched for a token count and then handled by its
 * method: deltas and finished messages add text, tool and approval activity closes the segment,
 * and error and completion messages set their own fields. close_segment moves the current texts
 * into the "previous" fields, where final_assistant_text finds them if nothing follows.
 * capture_codex_turn_id works apart from that state, on a slot its caller holds.
 */
#include "agent/turn_output.h"

#include <algorithm>
#include <string_view>

#include "agent/diagnostic_lines.h"
#include "agent/error_texts.h"
#include "agent/log.h"
#include "base/text.h"

namespace mirevak::agent {

namespace {

// The pointer leads into `object` and is good only as long as that lives. A member that is present
// but JSON null gives a pointer, not nullptr.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const std::string* text_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Takes the usage from params.info, or else from a payload of type "token_count". The largest
// value is kept, not the latest: 12000, 51000, 30000 leaves 51000.
void note_token_usage(CodexTurnOutputState& state, const Json& message) {
  const Json* info = nullptr;
  if (const Json* params = member(message, "params"); params && params->is_object() && params->contains("info")) {
    info = &params->at("info");
  } else if (const Json* payload = member(message, "payload")) {
    const std::string* type = text_member(*payload, "type");
    if (type && *type == "token_count") info = member(*payload, "info");
  }
  if (!info) return;
  const Json* usage = member(*info, "last_token_usage");
  if (!usage || !usage->is_object()) return;
  const Json* tokens = member(*usage, "input_tokens");
  if (!tokens) return;
  std::uint64_t value = 0;
  // A non-negative number may be held as signed or unsigned, so both are accepted; negative,
  // fractional and non-number values leave the maximum alone.
  if (tokens->is_number_unsigned()) {
    value = tokens->get<std::uint64_t>();
  } else if (tokens->is_number_integer() && tokens->get<std::int64_t>() >= 0) {
    value = static_cast<std::uint64_t>(tokens->get<std::int64_t>());
  } else {
    return;
  }
  state.max_last_input_tokens = std::max(state.max_last_input_tokens.value_or(0), value);
}

void close_segment(CodexTurnOutputState& state) {
  // A segment without text changes nothing, so several tool activities in a row do not wipe the
  // text said before them.
  if (!join_text_parts(state.completed_texts).empty()) {
    state.previous_completed_texts = std::move(state.completed_texts);
    // A moved-from container has no specified content, so it is cleared before the next segment
    // uses it.
    state.completed_texts.clear();
    state.previous_streamed_text.clear();
    state.streamed_text.clear();
  } else if (!state.streamed_text.empty()) {
    state.previous_streamed_text = std::move(state.streamed_text);
    state.streamed_text.clear();
  }
}

// Items that are part of the conversation itself do not end a segment.
bool item_closes_segment(const Json& params) {
  const Json* item = member(params, "item");
  const std::string* type = item ? text_member(*item, "type") : nullptr;
  // Without a type the segment stays open, while a type not named below closes it, so new kinds of
  // tool item need no change here.
  if (!type) return false;
  return *type != "hookPrompt" && *type != "userMessage" && *type != "agentMessage" && *type != "reasoning";
}

bool is_segment_break_method(std::string_view method) {
  static constexpr std::string_view kMethods[] = {
      "applyPatchApproval",
      "execCommandApproval",
      "item/commandExecution/requestApproval",
      "item/fileChange/requestApproval",
      "item/permissions/requestApproval",
      "item/commandExecution/outputDelta",
      "item/autoApprovalReview/started",
      "item/autoApprovalReview/completed",
      "mirevak/codex/serverRequestAutoResolved",
  };
  return std::find(std::begin(kMethods), std::end(kMethods), method) != std::end(kMethods);
}

void complete_agent_message(CodexTurnOutputState& state, const Json& params) {
  const Json* item = member(params, "item");
  if (!item) return;
  const std::string* type = text_member(*item, "type");
  const std::string* text = text_member(*item, "text");
  if (!type || *type != "agentMessage" || !text) return;
  // Counts over the whole turn, since close_segment does not reset it. The warning below is
  // written before the new text is added, so its joined size covers only earlier messages of this
  // segment.
  ++state.agent_message_count;
  if (state.agent_message_count >= 2) {
    agent_log()->warn(kExtraMessageLine, state.agent_message_count, join_text_parts(state.completed_texts).size(),
                      text->size(), state.streamed_text.size());
  }
  agent_log()->warn(kMessageTextLine, state.agent_message_count, *text);
  state.completed_texts.push_back(*text);
}

bool starts_with_space(std::string_view text) {
  return !text.empty() && base::is_whitespace(base::decode_at(text, 0).value);
}

// Looks at whole code points, so wide spaces count too: for U+3000, bytes E3 80 80, the loop
// passes both 80 bytes and decodes from E3.
bool ends_with_space(std::string_view text) {
  if (text.empty()) return false;
  // Step back to the first byte of the last code point.
  std::size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return base::is_whitespace(base::decode_at(text, at).value);
}

}  // namespace

void handle_codex_notification(CodexTurnOutputState& state, const Json& message) {
  if (!message.is_object()) return;
  // Runs before the method check because a message with a payload may carry a count without having
  // a method.
  note_token_usage(state, message);
  const std::string* method = text_member(message, "method");
  if (!method) return;
  ++state.message_count;
  static const Json kEmpty = Json::object();
  const Json* params_ptr = member(message, "params");
  const Json& params = params_ptr ? *params_ptr : kEmpty;

  if (*method == "error") {
    if (const Json* error = member(params, "error")) {
      // An error that yields no text leaves the earlier one in place.
      if (auto text = codex_error_text(*error)) state.last_error = std::move(text);
    }
  } else if (*method == "item/agentMessage/delta") {
    // Deltas are joined without a separator, as they are pieces of running text: "Hel" and "lo"
    // give "Hello".
    if (const std::string* delta = text_member(params, "delta")) state.streamed_text += *delta;
  } else if (*method == "item/started") {
    if (item_closes_segment(params)) close_segment(state);
  } else if (*method == "item/completed") {
    // At most one of these two calls acts on an item: "agentMessage" does not close a segment, and
    // only that type adds a text.
    if (item_closes_segment(params)) close_segment(state);
    complete_agent_message(state, params);
  } else if (*method == "turn/completed") {
    if (const Json* turn = member(params, "turn")) {
      if (const Json* error = member(*turn, "error")) {
        if (auto text = codex_error_text(*error)) state.turn_error = std::move(text);
      }
    }
    // Set even when the turn carries an error, so it says that the turn ended, not that it
    // succeeded.
    state.turn_completed = true;
  } else if (is_segment_break_method(*method)) {
    close_segment(state);
  }
}

std::string join_text_parts(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // "Done." and "Next" become "Done.\n\nNext", but "Done.\n" and "Next" keep the single line
    // break.
    if (!joined.empty() && !ends_with_space(joined) && !starts_with_space(part)) joined += "\n\n";
    joined += part;
  }
  return joined;
}

std::string final_assistant_text(const CodexTurnOutputState& state) {
  // Completed and streamed text are never combined, as both may hold the same message. If
  // "Checking" was completed, a tool then ran and nothing more was said, the third step returns
  // "Checking".
  if (auto completed = join_text_parts(state.completed_texts); !completed.empty()) return completed;
  if (!state.streamed_text.empty()) return state.streamed_text;
  if (auto previous = join_text_parts(state.previous_completed_texts); !previous.empty()) return previous;
  return state.previous_streamed_text;
}

void capture_codex_turn_id(std::optional<std::string>& slot, const Json& message) {
  // The first id found stays; later messages cannot replace it.
  if (slot || !message.is_object()) return;
  const Json* candidate = nullptr;
  for (std::string_view outer : {"params", "result"}) {
    const Json* container = member(message, outer);
    if (!container) continue;
    // Presence alone ends the search: a params.turnId that is a number fills nothing, even if
    // result.turnId holds a text.
    if ((candidate = member(*container, "turnId"))) break;
    if (const Json* turn = member(*container, "turn"); turn && (candidate = member(*turn, "id"))) break;
  }
  if (!candidate || !candidate->is_string()) return;
  auto trimmed = base::trim_unicode(candidate->get_ref<const std::string&>());
  if (!trimmed.empty()) slot = std::string(trimmed);
}

}  // namespace mirevak::agent

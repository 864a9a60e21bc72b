#pragma once
// Messages of the agent's tool calls, command executions, automatic reviews
// and approval requests (which the agent client answers itself).

#include <string>
#include <string_view>

#include "base/json.h"
#include "records/turn_projection.h"
#include "turns/turn_event.h"

namespace mirevak::turns {

// "item/started" or "item/completed" of an item type without a rule of its
// own; `type` is the item's type.
void apply_tool_item(records::TurnProjection& projection, const TurnEvent& event, const Json& item,
                     const std::string& type);
void apply_command_execution(records::TurnProjection& projection, const TurnEvent& event, const Json& item);
void apply_command_output(records::TurnProjection& projection, const TurnEvent& event);
void apply_auto_approval_review(records::TurnProjection& projection, const TurnEvent& event);
void apply_approval_request(records::TurnProjection& projection, const TurnEvent& event);
void apply_approval_resolution(records::TurnProjection& projection, const TurnEvent& event);

std::string approval_category(std::string_view method);
std::string web_search_label(const Json& item);
std::string summarize_file_changes(const Json& item);

}  // namespace mirevak::turns

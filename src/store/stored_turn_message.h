#pragma once
// A turn message as the rows of the pending queue keep it: its lists as the
// JSON texts of their columns, its model choice without the API key (a queued
// turn resolves the key again when it starts).

#include <optional>
#include <string>

#include "records/turn_inputs.h"

namespace mirevak::store {

struct StoredTurnMessage {
  std::string content;
  std::string attachments_json;      // a JSON list of CodexChatAttachment
  std::string selected_skills_json;  // a JSON list of CodexSkillReference
  std::optional<std::string> model_config_json;
  std::optional<std::string> model;
  std::optional<std::string> workflow_skill_path;
};

// The one place a turn message becomes its stored form.
StoredTurnMessage stored_turn_message(const records::TurnMessage& message);

}  // namespace mirevak::store

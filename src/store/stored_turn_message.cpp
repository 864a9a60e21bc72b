#include "store/stored_turn_message.h"

#include "base/member_count.h"

namespace mirevak::store {

// A turn option that has no column here would be dropped from every queued
// message without a word: a member added to one record must be added to both.
static_assert(base::member_count<StoredTurnMessage>() == base::member_count<records::TurnMessage>(),
              "a turn option needs its stored form");

StoredTurnMessage stored_turn_message(const records::TurnMessage& message) {
  std::optional<std::string> model_config_json;
  if (message.modelConfig) model_config_json = records::model_config_to_stored_text(*message.modelConfig);
  return StoredTurnMessage{
      .content = message.content,
      .attachments_json = records::to_compact(message.attachments),
      .selected_skills_json = records::to_compact(message.selectedSkills),
      .model_config_json = std::move(model_config_json),
      .model = message.model,
      .workflow_skill_path = message.workflowSkillPath,
  };
}

}  // namespace mirevak::store

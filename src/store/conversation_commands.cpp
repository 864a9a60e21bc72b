/*
 * Passes conversation and draft commands on to the store operations, which open the connection and
 * do the SQL. Creating a conversation is the exception: it may first write a workflow binding to
 * the project, and only then inserts the conversation. Errors of either step go back to the caller
 * unchanged.
 */
#include "store/conversation_commands.h"

#include "store/conversation_fork.h"
#include "store/conversations.h"
#include "store/drafts.h"
#include "store/projects.h"
#include "store/workflow_skill_paths.h"

namespace mirevak::store {

namespace {

// Both views point at string literals, which live as long as the program; a binding built from a
// temporary string would dangle once returned.
struct WorkflowBinding {
  std::string_view project_type;
  std::string_view skill_path;
};

// The binding a conversation's workflow skill path asks of its project, in
// the skill's canonical form; none for any other skill.
std::optional<WorkflowBinding> binding_for_skill(const std::string& workflow_skill_path) {
  // This test comes first, so a path that both tests accept gets this binding and not the redraw
  // one.
  if (is_legacy_localization_skill_path(workflow_skill_path))
    return WorkflowBinding{"drama-localization-redraw", "mirevak-drama-localization-pipeline/SKILL.md"};
  if (is_redraw_skill_path(workflow_skill_path)) return WorkflowBinding{"redraw", "redraw/SKILL.md"};
  return std::nullopt;
}

}  // namespace

Result<std::vector<ConversationRecord>> project_list_conversations(const Database& database,
                                                                   const std::string& project_id,
                                                                   std::optional<bool> include_archived) {
  // An absent flag counts as false, so archived conversations stay out unless asked for.
  return list_conversations(database, project_id, include_archived.value_or(false));
}

Result<ConversationRecord> conversation_create(const Database& database, const std::string& project_id,
                                               const std::optional<std::string>& title,
                                               const std::optional<std::string>& workflow_skill_path) {
  // Without a skill path, or with one that has no binding, the project is left untouched and only
  // the conversation is written.
  if (workflow_skill_path) {
    if (auto binding = binding_for_skill(*workflow_skill_path)) {
      // The binding stays when the conversation cannot be created afterwards.
      MV_TRY(set_project_workflow_binding(database, project_id, binding->project_type, binding->skill_path));
    }
  }
  // The conversation gets the path the caller gave, not the canonical one: a path recognized as
  // redraw asks "redraw/SKILL.md" of the project, yet the conversation's own column is filled from
  // workflow_skill_path.
  return create_conversation(database, project_id, title, workflow_skill_path);
}

Result<ConversationRecord> conversation_update(const Database& database, const std::string& conversation_id,
                                               const std::optional<std::string>& title, std::optional<bool> pinned,
                                               std::optional<bool> archived) {
  // Empty optionals go through as they are, because only update_conversation, inside its
  // transaction, knows the current values they stand for.
  return update_conversation(database, conversation_id, title, pinned, archived);
}

Result<bool> conversation_delete(const Database& database, const std::string& conversation_id) {
  return delete_conversation(database, conversation_id);
}

Result<ConversationRecord> conversation_fork(const Database& database, const std::string& conversation_id) {
  // No clock is passed, so the fork takes its ids and times from the system clock.
  return fork_conversation(database, conversation_id);
}

Result<std::optional<DraftRecord>> conversation_get_draft(const Database& database, const std::string& project_id,
                                                          const std::optional<std::string>& conversation_id) {
  return get_draft(database, project_id, conversation_id);
}

Result<std::optional<DraftRecord>> conversation_save_draft(const Database& database, const std::string& project_id,
                                                           const std::optional<std::string>& conversation_id,
                                                           const std::string& content) {
  return save_draft(database, project_id, conversation_id, content);
}

}  // namespace mirevak::store

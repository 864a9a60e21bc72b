/*
 * Builds the table that joins each command name to the function that answers it. An entry pairs a
 * store function, wrapped by with_database so that it gets its database from db, with readers for
 * its named arguments, and blocking_command ties both to the runtime. A call goes from the command
 * name through the argument readers into the function, which takes the database first and then the
 * values in the order they are listed. No rule about conversations is applied here; checks and
 * defaults are left to the functions.
 */
#include "store/conversation_command_table.h"

#include <cstdint>
#include <optional>
#include <string>

#include "commands/binding.h"
#include "records/turn_inputs.h"
#include "store/conversation_commands.h"
#include "store/message_commands.h"
#include "store/task_state_commands.h"

namespace mirevak::store {

using commands::arg;
using commands::blocking_command;
using commands::path_arg;
using Text = std::string;
using OptText = std::optional<std::string>;
using OptBool = std::optional<bool>;
using OptCount = std::optional<std::uint32_t>;

// The order of the arg entries must follow the function's parameters, since the names only pick
// values out of the call. In conversation_update both pinned and archived are OptBool, so swapping
// those two entries would still fit the signature and archive a conversation the page meant to
// pin.
commands::CommandTable conversation_command_table(base::Runtime& runtime, const DatabaseSource& db) {
  // An Opt type hands the function an empty optional to interpret: project_list_conversations
  // takes an empty includeArchived as false, while conversation_update takes an empty pinned as no
  // change.
  return {
      blocking_command(runtime, "project_list_conversations", with_database(db, project_list_conversations),
                       arg<Text>("projectId"), arg<OptBool>("includeArchived")),
      blocking_command(runtime, "conversation_append_message", with_database(db, conversation_append_message),
                       arg<Text>("conversationId"), arg<Text>("role"), arg<Text>("content"),
                       arg<OptText>("metadataJson")),
      blocking_command(runtime, "conversation_create", with_database(db, conversation_create), arg<Text>("projectId"),
                       arg<OptText>("title"), path_arg<OptText>("workflowSkillPath")),
      blocking_command(runtime, "conversation_delete", with_database(db, conversation_delete),
                       arg<Text>("conversationId")),
      blocking_command(runtime, "conversation_fork", with_database(db, conversation_fork), arg<Text>("conversationId")),
      blocking_command(runtime, "conversation_get_draft", with_database(db, conversation_get_draft),
                       arg<Text>("projectId"), arg<OptText>("conversationId")),
      blocking_command(runtime, "conversation_get_latest_task_state",
                       with_database(db, conversation_get_latest_task_state), arg<Text>("conversationId")),
      blocking_command(runtime, "conversation_list_message_page", with_database(db, conversation_list_message_page),
                       arg<Text>("conversationId"), arg<std::optional<records::MessageCursorRecord>>("beforeCursor"),
                       arg<OptCount>("limit")),
      blocking_command(runtime, "conversation_list_messages", with_database(db, conversation_list_messages),
                       arg<Text>("conversationId")),
      blocking_command(runtime, "conversation_list_user_prompt_history",
                       with_database(db, conversation_list_user_prompt_history), arg<Text>("conversationId"),
                       arg<OptCount>("limit")),
      blocking_command(runtime, "conversation_save_draft", with_database(db, conversation_save_draft),
                       arg<Text>("projectId"), arg<OptText>("conversationId"), arg<Text>("content")),
      blocking_command(runtime, "conversation_update", with_database(db, conversation_update),
                       arg<Text>("conversationId"), arg<OptText>("title"), arg<OptBool>("pinned"),
                       arg<OptBool>("archived")),
      blocking_command(runtime, "conversation_upsert_task_state", with_database(db, conversation_upsert_task_state),
                       arg<Text>("conversationId"), arg<Text>("taskId"), arg<Text>("status"),
                       arg<std::int64_t>("lastEventSeq"), arg<OptText>("threadId"), arg<OptText>("turnId"),
                       arg<OptText>("parentTaskId")),
  };
}

}  // namespace mirevak::store

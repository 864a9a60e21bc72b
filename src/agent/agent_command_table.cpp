/*
 * Binds each agent command name to its argument readers and a handler that passes the call to the
 * agent code. The handlers that need the client keep a copy of its source and ask it when a call
 * runs, so the table can be built before the client exists. Without a client, chat and recovery
 * fail, cancelling answers false, and the skill commands go on with no resource folder. Setting
 * the language needs no client.
 */
#include "agent/agent_command_table.h"

#include <optional>
#include <string>

#include "agent/chat_once.h"
#include "agent/conversation_recover.h"
#include "agent/log.h"
#include "agent/skill_commands.h"
#include "agent/ui_language.h"
#include "commands/binding.h"
#include "records/turn_inputs.h"

namespace mirevak::agent {

namespace {

using commands::arg;
using commands::blocking_command;
using commands::Call;
using commands::main_command;
using commands::path_arg;
using commands::task_command;
using Text = std::string;
using OptText = std::optional<std::string>;
using ClientSource = std::function<AgentClient*()>;

AppError not_ready() { return AppError::message("Codex agent client is not ready yet"); }

// The request is taken by value because a coroutine outlives the handler that started it: a
// reference to the handler's local would dangle after the first suspension. The client is held as
// a bare pointer, so it must outlive the call.
asio::awaitable<Result<CodexChatOnceResult>> chat_once_command(AgentClient* client, AgentTurnRequest request) {
  if (!client) co_return fail(not_ready());
  co_return co_await codex_chat_once(*client, std::move(request));
}

asio::awaitable<Result<CodexConversationRecoverResult>> recover_command(AgentClient* client, Text conversation_id,
                                                                        Text cwd) {
  if (!client) co_return fail(not_ready());
  co_return co_await codex_conversation_recover(*client, std::move(conversation_id), std::move(cwd));
}

// No client means no turn to cancel, so this succeeds with false instead of failing as chat and
// recovery do; the log line then gives 0 turns.
asio::awaitable<Result<bool>> cancel_active_command(AgentClient* client) {
  if (!client) {
    agent_log()->warn("[codex-diagnostic] cancel active requested turns={}", 0);
    co_return false;
  }
  co_return codex_cancel_active(*client);
}

std::optional<std::filesystem::path> resource_dir_of(const ClientSource& client) {
  // Asked once and kept, so that the null check and the use see the same pointer.
  AgentClient* c = client();
  return c ? c->environment().resource_dir : std::nullopt;
}

}  // namespace

commands::CommandTable agent_command_table(base::Runtime& runtime, const ClientSource& client) {
  return {
      task_command("codex_cancel_active", [client](const Call&) { return cancel_active_command(client()); }),
      commands::record_task_command<records::CodexChatOnceInput>(
          "codex_chat_once",
          [client](const Call&, records::CodexChatOnceInput input) {
            AgentTurnRequest request;
            // Fills only the TurnRequest part; the fields AgentTurnRequest adds keep their
            // defaults.
            static_cast<records::TurnRequest&>(request) = std::move(input);
            return chat_once_command(client(), std::move(request));
          },
          {"cwd", "workflowSkillPath"}),
      task_command(
          "codex_conversation_recover",
          [client](const Call&, Text conversation_id, Text cwd) {
            // The readers below pair with the parameters by position. Both are Text, so swapping
            // them would still compile.
            return recover_command(client(), std::move(conversation_id), std::move(cwd));
          },
          arg<Text>("conversationId"), path_arg<Text>("cwd")),
      // The shipped skills do not depend on the project folder; the page
      // still sends it.
      blocking_command(
          runtime, "codex_list_skills",
          [client](const Call&, const OptText&) { return codex_list_skills(resource_dir_of(client)); },
          path_arg<OptText>("cwd")),
      blocking_command(
          runtime, "codex_read_skill_canvas_navigation",
          [client](const Call&, const Text& path) {
            return codex_read_skill_canvas_navigation(resource_dir_of(client), path);
          },
          path_arg<Text>("workflowSkillPath")),
      main_command(
          "codex_set_ui_language", [](const Call&, const Text& language) { return set_ui_language(language); },
          arg<Text>("language")),
  };
}

}  // namespace mirevak::agent

/*
 * Binds the names of the page's turn commands to the coroutines that carry them out. A call's
 * argument is decoded to the type given in its arg entry, and the handler passes it on together
 * with the supervisor obtained at that moment.
 */
#include "turns/turn_command_table.h"

#include <string>

#include "commands/binding.h"
#include "records/turn_inputs.h"

namespace mirevak::turns {

using commands::arg;
using commands::Call;
using commands::task_command;
using records::CodexPendingMessageUpdateInput;
using records::CodexTurnSubmitInput;
using Text = std::string;

// The handlers keep their own copies of both parameters, because the table outlives this call and
// a captured reference would dangle.
commands::CommandTable turn_command_table(std::function<SupervisorRef()> supervisor,
                                          const AgentRequestCanceller& agent_requests) {
  auto s = std::move(supervisor);
  // Each handler calls s() when its command runs, so a supervisor built after the table is still
  // found. Attach and snapshot share one implementation and differ only in name.
  return {
      task_command(
          "codex_cancel_conversation",
          [s, agent_requests](const Call&, Text id) {
            // The canceller goes along so that a conversation without a supervised turn can still
            // be stopped.
            return codex_cancel_conversation(s(), agent_requests, std::move(id));
          },
          arg<Text>("conversationId")),
      task_command(
          "codex_pending_message_cancel",
          [s](const Call&, Text id) { return codex_pending_message_cancel(s(), std::move(id)); },
          arg<Text>("clientRequestId")),
      task_command(
          "codex_pending_message_update",
          [s](const Call&, CodexPendingMessageUpdateInput input) {
            return codex_pending_message_update(s(), std::move(input));
          },
          arg<CodexPendingMessageUpdateInput>("input")),
      task_command(
          "codex_pending_queue_resume",
          [s](const Call&, Text id) { return codex_pending_queue_resume(s(), std::move(id)); },
          arg<Text>("conversationId")),
      task_command(
          "codex_turn_attach", [s](const Call&, Text id) { return codex_turn_snapshot(s(), std::move(id)); },
          arg<Text>("conversationId")),
      task_command(
          "codex_turn_snapshot", [s](const Call&, Text id) { return codex_turn_snapshot(s(), std::move(id)); },
          arg<Text>("conversationId")),
      task_command(
          "codex_turn_submit",
          [s](const Call&, CodexTurnSubmitInput input) { return codex_turn_submit(s(), std::move(input)); },
          arg<CodexTurnSubmitInput>("input")),
  };
}

}  // namespace mirevak::turns

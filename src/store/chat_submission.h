#pragma once
// Storing a chat message sent to the agent, in one write transaction: the
// user message, the task row of the turn that answers it and, when the turn
// has to wait, its pending message.
//
// Submission is idempotent by the page's client request id {r}: the rows get
// ids derived from it ("codex-turn-{r}", "codex-user-{c}-{r}",
// "codex-pending-{r}" for conversation {c}), and a repeated id writes nothing
// and answers the rows of the first submission as they stand now.

#include <optional>
#include <string>

#include "base/error.h"
#include "base/time.h"
#include "records/chat_message.h"
#include "records/turn_inputs.h"
#include "store/database.h"
#include "store/pending_messages.h"
#include "store/task_states.h"

namespace mirevak::store {

inline constexpr std::string_view kDispositionAccepted = "accepted";  // the turn starts now
inline constexpr std::string_view kDispositionQueued = "queued";      // it waits in the pending queue

struct CodexSubmitOutcome {
  std::string disposition;
  TaskStateRecord task;
  records::ProjectionMessage user_message;
  std::optional<PendingMessageRecord> pending_message;  // none for a turn that starts now
};

inline constexpr std::string_view kUserMessageIdPrefix = "codex-user-";

// The submission of a page (or a scheduled run) as it was sent: its
// conversation and client request ids are trimmed before use, its content is
// stored as given, and a queued message keeps its working folder so that it
// runs where it was sent from. `queued` tells whether the turn waits (task
// "queued", a pending message) or starts now (task "running", no pending
// message).
Result<CodexSubmitOutcome> submit_codex_message(const Database& database, const records::CodexTurnSubmitInput& request,
                                                bool queued, const base::Clock& clock = base::system_clock());

}  // namespace mirevak::store

#pragma once
// One event of a supervised turn: an agent notification or server request as
// it was received, or one of the supervisor's own synthetic events. It is the
// payload of "codex-turn-event" and an element of a snapshot's event tail.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/member_count.h"
#include "records/agent_event.h"
#include "records/record.h"

namespace mirevak::turns {

struct TurnEvent {
  std::string taskId;
  std::string conversationId;  // the turn's; the message's own is not carried on
  std::uint64_t eventSeq = 0;
  records::CodexAppServerEvent message;  // as received, or the supervisor's own
};

// Methods the supervisor itself records.
inline constexpr std::string_view kTurnStartedMethod = "mirevak/codex/turnStarted";
inline constexpr std::string_view kTurnFinalizedMethod = "mirevak/codex/turnFinalized";
inline constexpr std::string_view kPersistenceWarningMethod = "mirevak/codex/persistenceWarning";
inline constexpr std::string_view kTurnCancelledMethod = "mirevak/codex/turnCancelled";
inline constexpr std::string_view kTurnInterruptedMethod = "mirevak/codex/turnInterrupted";
// Published by the agent client after it answered a server request itself.
inline constexpr std::string_view kServerRequestAutoResolvedMethod = "mirevak/codex/serverRequestAutoResolved";

// The page event that carries a TurnEvent.
inline constexpr std::string_view kTurnEventName = "codex-turn-event";

}  // namespace mirevak::turns

namespace mirevak::records {

template <>
struct RecordInfo<turns::TurnEvent> {
  using T = turns::TurnEvent;
  using M = CodexAppServerEvent;
  static constexpr std::string_view name = "TurnEvent";
  static constexpr auto fields = std::tuple{
      required("taskId", &T::taskId),
      required("conversationId", &T::conversationId),
      required("eventSeq", &T::eventSeq),
      required("method", &T::message, &M::method),
      required("params", &T::message, &M::params),
      required("requestId", &T::message, &M::requestId),
      required("receivedAt", &T::message, &M::receivedAt),
  };
};

// A member added to the agent event needs a key here (or a reason not to
// carry it, as its conversation id has).
static_assert(base::member_count<CodexAppServerEvent>() == 5);

}  // namespace mirevak::records

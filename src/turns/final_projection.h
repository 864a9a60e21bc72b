#pragma once
// The end of a turn's projection: the "mirevak/codex/turnFinalized" event
// applied to a copy, the stable messages the store keeps for good and the
// record that finalize_codex_turn writes. Also the answer of the snapshot
// and attach commands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/turn_projection.h"
#include "store/pending_messages.h"
#include "store/task_states.h"
#include "store/turn_finalization.h"
#include "turns/turn_event.h"

namespace mirevak::turns {

inline constexpr std::string_view kStatusSucceeded = "succeeded";
inline constexpr std::string_view kStatusFailed = "failed";
inline constexpr std::string_view kStatusCancelled = "cancelled";
inline constexpr std::string_view kStatusInterrupted = "interrupted";

bool is_terminal_status(std::string_view status);

struct FinalizedTurn {
  TurnEvent event;
  records::TurnProjection projection;
  store::CodexTurnFinalization record;
};

// `projection` is left as it is; `status` is one of the four terminal
// statuses and `time_ms` the finalisation time in Unix milliseconds.
Result<FinalizedTurn> finalize_turn_projection(const records::TurnProjection& projection, const std::string& status,
                                               std::int64_t time_ms);

struct ConversationTurnSnapshot {
  std::optional<store::TaskStateRecord> task;
  std::optional<records::TurnProjection> projection;
  std::uint64_t snapshotSeq = 0;
  std::vector<TurnEvent> eventTail;
  std::vector<store::PendingMessageRecord> pendingMessages;
  std::uint64_t headEventSeq = 0;
  bool queuePaused = false;
};

}  // namespace mirevak::turns

namespace mirevak::records {

template <>
struct RecordInfo<turns::ConversationTurnSnapshot> {
  using T = turns::ConversationTurnSnapshot;
  static constexpr std::string_view name = "ConversationTurnSnapshot";
  static constexpr auto fields = std::tuple{
      optional("task", &T::task),
      optional("projection", &T::projection),
      required("snapshotSeq", &T::snapshotSeq),
      required("eventTail", &T::eventTail),
      required("pendingMessages", &T::pendingMessages),
      required("headEventSeq", &T::headEventSeq),
      required("queuePaused", &T::queuePaused),
  };
};

}  // namespace mirevak::records

#pragma once
// Applying one TurnEvent to a turn's projection: the sequence and identity
// checks, the assistant text stream, the retry counter, the completion of
// the turn and the rules that write the turn's messages. Pure apart from the
// projection it changes; parameters of an unexpected shape only mean that a
// rule does not apply.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/turn_projection.h"
#include "turns/turn_event.h"

namespace mirevak::turns {

struct TurnEventApplyOutcome {
  enum class Kind { Applied, Duplicate, SequenceGap, IdentityMismatch };
  Kind kind = Kind::Applied;
  std::uint64_t expected = 0;  // SequenceGap
  std::uint64_t received = 0;  // SequenceGap

  bool applied() const { return kind == Kind::Applied; }
};

TurnEventApplyOutcome apply_turn_event(records::TurnProjection& projection, const TurnEvent& event);

// Joins the pieces of the assistant stream: empty pieces are skipped, and
// "\n\n" goes between two pieces unless white space already separates them.
std::string join_stream_texts(const std::vector<std::string_view>& pieces);

}  // namespace mirevak::turns

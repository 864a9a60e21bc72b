/*
 * Translates a turn's status into the end of its run, and judges by the stored times whether a
 * claimed or running run has gone on too long.
 */
#include "schedule/run_settlement.h"

namespace mirevak::schedule {

std::optional<RunEnd> run_end_for_turn(std::string_view turn_status) {
  if (turn_status == "succeeded") return RunEnd{"succeeded", std::nullopt};
  if (turn_status == "failed") return RunEnd{"failed", std::string(kTurnNotCompletedText)};
  if (turn_status == "cancelled") return RunEnd{"cancelled", std::string(kTurnNotCompletedText)};
  // A turn cut off by the end of the process.
  if (turn_status == "interrupted") return RunEnd{"failed", std::string(kRunInterruptedText)};
  // Any other status, also one unknown here, leaves the run open.
  return std::nullopt;
}

bool run_is_stale(const store::ScheduledTaskRunRecord& run, base::TimePoint now) {
  const std::string* reference = nullptr;
  if (run.status == "claimed") {
    reference = &run.updatedAt;
  } else if (run.status == "running") {
    reference = run.startedAt ? &*run.startedAt : &run.updatedAt;
  } else {
    // Queued runs may wait without limit, and ended ones cannot become stale.
    return false;
  }
  auto since = base::parse_rfc3339(*reference);
  return since && now - *since >= kStaleRunLimit;
}

}  // namespace mirevak::schedule

#pragma once
// How a run follows its turn: the run's end by the turn's status, and when a
// run that has not ended has taken too long.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"
#include "schedule/schedule_refusals.h"
#include "store/scheduled_runs.h"

namespace mirevak::schedule {

inline constexpr std::chrono::seconds kStaleRunLimit{1800};

struct RunEnd {
  std::string status;
  std::optional<std::string> errorMessage;
};

// The run's end for a finished turn status; nothing while the turn goes on.
std::optional<RunEnd> run_end_for_turn(std::string_view turn_status);

// A claimed run counts from its last update, a running one from its start;
// 30 minutes or more is stale. An unreadable time never is.
bool run_is_stale(const store::ScheduledTaskRunRecord& run, base::TimePoint now);

}  // namespace mirevak::schedule

#pragma once
// When a scheduled task runs next: a pure function of its schedule, the
// current instant and the computer's local time zone (TZ, else the system's
// zone). Every schedule that gives no further run yields nothing; nothing
// here fails.
//
// Local wall-clock times go through the zone's daylight-saving rules: a time
// the zone skips gives no run on that day (the next occurrence is taken), a
// time it repeats is read as the earlier of its two instants.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "store/scheduled_tasks.h"

namespace mirevak::schedule {

// The first occurrence strictly after `now`, as a stored time stamp (UTC,
// "+00:00"). Kinds are compared exactly: "once", "daily", "weekly",
// "period", "interval".
std::optional<std::string> compute_next_run(std::string_view kind, std::string_view schedule_json, base::TimePoint now);

// The new next run of every task the scheduler is about to claim: enabled,
// with a next run whose text is not after `now_text`. Other tasks get no
// entry.
std::map<std::string, std::optional<std::string>> next_runs_by_task(
    const std::vector<store::ScheduledTaskRecord>& tasks, std::string_view now_text, base::TimePoint now);

// The next run time the page sends with a task, in the stored form so that
// the scheduler's text comparison orders it correctly. An RFC 3339 time with
// any offset is accepted; anything else is InvalidInput.
Result<std::string> normalize_next_run_at(std::string_view text);

}  // namespace mirevak::schedule

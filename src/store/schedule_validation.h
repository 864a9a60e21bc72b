#pragma once
// Checks of a scheduled task's schedule before it is stored: the kind, the
// permission mode and the form of the schedule document for its kind. What
// a schedule means (when its next run falls) is the scheduler's business.
// Every failure is InvalidInput with the message the page shows.

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace mirevak::store {

// A schedule's "%H:%M" (hour 0-23, minute 0-59, one or two digits each,
// nothing after) as minutes after midnight.
std::optional<int> parse_clock_minutes(std::string_view text);

// "once", "daily", "weekly", "period" or "interval", exactly.
Status validate_schedule_kind(std::string_view kind);
// "safe", "confirm" or "full-auto", exactly.
Status validate_permission_mode(std::string_view mode);
// The document must be JSON holding the keys of the kind; extra keys are
// ignored and the first failing check decides the message.
Status validate_schedule(std::string_view kind, std::string_view schedule_json);

// `key` of an object document as an integer from 1 to max, else
// kBadDateText. An integer here is a JSON number written without sign,
// fraction or exponent.
Result<std::int64_t> require_schedule_integer(const Json& document, std::string_view key, std::int64_t max);
// `weekdays` as a non-empty list of integers from 0 to 6, else kBadWeekdayText.
Status validate_weekdays(const Json& document);

}  // namespace mirevak::store

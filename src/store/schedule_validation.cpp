/*
 * Decides whether a scheduled task's settings may be stored. validate_schedule parses the document
 * once its text has passed as JSON, then picks the checks by kind; "period" branches again on the
 * document's unit. The small member helpers turn a missing key, a wrong type and a document that
 * is no object into the same empty answer, so each check needs a single refusal. Checks run in a
 * fixed order and stop at the first failure.
 */
#include "store/schedule_validation.h"
#include "base/cause.h"

#include <array>
#include <charconv>
#include <optional>
#include <sstream>
#include <string>

#include <date/date.h>
#include <fmt/format.h>

#include "base/time.h"
#include "store/store_refusals.h"
#include "store/text_fields.h"

namespace mirevak::store {

namespace {

// Each name here also needs its own branch in validate_schedule. A kind added only to this list
// would reach that function's last line and pass with nothing but its JSON checked.
constexpr std::array<std::string_view, 5> kKinds = {"once", "daily", "weekly", "period", "interval"};
constexpr std::array<std::string_view, 3> kPermissionModes = {"safe", "confirm", "full-auto"};

tl::unexpected<AppError> refused(std::string_view message) {
  return fail(AppError::invalid_input(std::string(message)));
}

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view text) {
  for (auto name : names) {
    if (name == text) return true;
  }
  return false;
}

// A member of an object document; nothing for a missing key or a document
// that is no object.
const Json* member(const Json& document, std::string_view key) {
  // The pointer handed back refers into the document and is valid only while that document lives
  // unchanged.
  if (!document.is_object()) return nullptr;
  auto it = document.find(std::string(key));
  return it == document.end() ? nullptr : &*it;
}

const std::string* text_member(const Json& document, std::string_view key) {
  const Json* value = member(document, key);
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// Whole numbers written without sign, fraction or exponent read as unsigned.
std::optional<std::uint64_t> integer_member(const Json& document, std::string_view key) {
  // 5 is accepted, while -5, 5.0, 5e0 and "5" are not.
  const Json* value = member(document, key);
  if (!value || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::uint64_t>();
}

bool integer_in(const Json& document, std::string_view key, std::uint64_t low, std::uint64_t high) {
  auto value = integer_member(document, key);
  return value && *value >= low && *value <= high;
}

// One or two digits within [0, max], as strftime's %H and %M read them.
std::optional<int> clock_field(std::string_view digits, int max) {
  int value = 0;
  // from_chars would read "-0" as 0, so the sign is refused beforehand. Two digits at most also
  // means that value cannot overflow.
  if (digits.empty() || digits.size() > 2 || digits.front() == '-' || digits.front() == '+') return std::nullopt;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end test refuses a field that only starts with digits, such as "7a", where from_chars
  // stops after the 7.
  if (ec != std::errc() || end != digits.data() + digits.size() || value > max) return std::nullopt;
  return value;
}

bool valid_clock_time(const Json& document) {
  const std::string* text = text_member(document, "time");
  return text && parse_clock_minutes(*text).has_value();
}

bool valid_calendar_date(const Json& document, std::string_view key) {
  const std::string* text = text_member(document, key);
  if (!text) return false;
  // "%Y-%m-%d" with no trailing text, and a real calendar date.
  std::istringstream in(*text);
  date::year_month_day day{};
  in >> date::parse("%Y-%m-%d", day);
  // fail() has to be asked before peek(), because peek() can itself set the fail bit once the
  // stream has reached its end.
  return !in.fail() && in.peek() == std::char_traits<char>::eof() && day.ok();
}

bool valid_rfc3339(const Json& document, std::string_view key) {
  const std::string* text = text_member(document, key);
  return text && base::parse_rfc3339(*text).has_value();
}

Status validate_period(const Json& document) {
  // The time is needed for every unit and checked first, so a document with a bad time and an
  // unknown unit reports the time.
  if (!valid_clock_time(document)) return refused(kBadTimeText);
  const std::string* unit = text_member(document, "unit");
  if (!unit) return refused(kBadUnitText);
  if (*unit == "daily") return {};
  if (*unit == "weekly") return validate_weekdays(document);
  if (*unit == "biweekly") {
    MV_TRY(validate_weekdays(document));
    if (!valid_calendar_date(document, "anchorDate")) return refused(kBadAnchorDateText);
    return {};
  }
  if (*unit == "monthly") {
    // Only the range is checked: day 31 passes although some months are shorter.
    MV_TRY(require_schedule_integer(document, "day", 31));
    return {};
  }
  if (*unit == "yearly") {
    auto month = MV_TRY(require_schedule_integer(document, "month", 12));
    auto day = MV_TRY(require_schedule_integer(document, "day", 31));
    // A leap year, so that 29 February passes.
    auto date = date::year{2024} / date::month{static_cast<unsigned>(month)} / date::day{static_cast<unsigned>(day)};
    if (!date.ok()) return refused(kBadDateText);
    return {};
  }
  return refused(kBadUnitText);
}

Status validate_interval(const Json& document) {
  // A present intervalMinutes decides, whatever its value; hours is then not
  // looked at.
  bool interval_ok = member(document, "intervalMinutes") ? integer_in(document, "intervalMinutes", 1, 43200)
                                                         : integer_in(document, "hours", 1, 720);
  if (!interval_ok) return refused(kBadIntervalText);
  MV_TRY(validate_weekdays(document));
  if (!valid_rfc3339(document, "anchorAt")) return refused(kBadAnchorAtText);
  return {};
}

}  // namespace

// "9:05" gives 9 * 60 + 5 = 545, and the largest answer is 1439 for "23:59". Splitting at the
// first colon leaves "05:00" as the minutes of "9:05:00", which is too long and refused.
std::optional<int> parse_clock_minutes(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto hours = clock_field(text.substr(0, colon), 23);
  auto minutes = clock_field(text.substr(colon + 1), 59);
  if (!hours || !minutes) return std::nullopt;
  return *hours * 60 + *minutes;
}

Status validate_schedule_kind(std::string_view kind) {
  if (!one_of(kKinds, kind)) return refused(kScheduleKindUnknownText);
  return {};
}

Status validate_permission_mode(std::string_view mode) {
  if (!one_of(kPermissionModes, mode)) return refused(kPermissionModeUnknownText);
  return {};
}

Result<std::int64_t> require_schedule_integer(const Json& document, std::string_view key, std::int64_t max) {
  // max is tested first because a negative one would turn into a huge upper bound in the cast.
  if (max < 1 || !integer_in(document, key, 1, static_cast<std::uint64_t>(max))) return refused(kBadDateText);
  // integer_in has just found the value within 1 to max, so it is present and fits the signed
  // type.
  return static_cast<std::int64_t>(*integer_member(document, key));
}

Status validate_weekdays(const Json& document) {
  const Json* weekdays = member(document, "weekdays");
  if (!weekdays || !weekdays->is_array() || weekdays->empty()) return refused(kBadWeekdayText);
  for (const auto& day : *weekdays) {
    // The type test must come first, so that get reads only an unsigned number. Order and repeats
    // are not looked at: [1, 1] passes.
    if (!day.is_number_unsigned() || day.get<std::uint64_t>() > 6) return refused(kBadWeekdayText);
  }
  return {};
}

Status validate_schedule(std::string_view kind, std::string_view schedule_json) {
  // The JSON is checked before the kind, so a broken document with an unknown kind reports the
  // document.
  MV_TRY(parse_json_text(kScheduleJsonText, schedule_json));
  // Repeated keys were accepted above; the last of them counts.
  auto node = json::parse_node(schedule_json);
  if (!node) return fail(AppError::invalid_input(base::with_cause(kScheduleJsonText, node.error().text())));
  const Json document = json::to_value(*node);

  if (kind == "once") {
    if (!valid_rfc3339(document, "at")) return refused(kBadOnceText);
    return {};
  }
  if (kind == "daily") {
    if (!valid_clock_time(document)) return refused(kBadTimeText);
    return {};
  }
  if (kind == "weekly") {
    if (!valid_clock_time(document)) return refused(kBadTimeText);
    if (!integer_in(document, "weekday", 0, 6)) return refused(kBadWeekdayText);
    return {};
  }
  if (kind == "period") return validate_period(document);
  if (kind == "interval") return validate_interval(document);
  // The five known kinds have all returned above, so this call refuses whatever gets here.
  return validate_schedule_kind(kind);
}

}  // namespace mirevak::store

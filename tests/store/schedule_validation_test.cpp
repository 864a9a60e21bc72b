// The form of a schedule document, kind by kind.

#include "store/schedule_validation.h"

#include <gtest/gtest.h>

#include "turn_store_test_support.h"

namespace mirevak::store {
namespace {

using testing::error_text;

// Feeds pairs of schedule kind and JSON text to validate_schedule and compares the outcome with
// one expected text, so accepted and refused documents share a single test body. The cases are
// rows in the table near the end, and the constants above it hold the outcome texts and JSON
// fragments they use. A new rule usually needs only new rows. A last test checks the names of
// kinds and permission modes, which are validated apart from any document.
struct ValidationCase {
  std::string kind, document, outcome;  // outcome: "<ok>" or the display text
};

class ScheduleValidationTest : public ::testing::TestWithParam<ValidationCase> {};

// Success is compared as text too: error_text has to give "<ok>" for an accepted document. The
// kind and document are printed on a mismatch, since the rows have no names.
TEST_P(ScheduleValidationTest, ChecksTheKeysOfTheKind) {
  const auto& c = GetParam();
  EXPECT_EQ(error_text(validate_schedule(c.kind, c.document)), c.outcome) << c.kind << " " << c.document;
}

const std::string kOk = "<ok>";
// Also the answer when the document is JSON but no object. A valid "at" needs seconds and an
// offset; a space in place of "T", a fraction and a lower-case "z" are accepted.
const std::string kOnce = "无效输入: 单次执行时间无效";
// Shared by daily, weekly and period. The hour may have one digit, as in "7:05", but "24:00",
// "08:60", added seconds and a trailing space are refused.
const std::string kTime = "无效输入: 定时任务执行时间无效";
// Weekdays run from 0 to 6 and must be JSON integers: 3.0 and "3" are refused. Lists may repeat a
// day but must not be empty.
const std::string kWeekday = "无效输入: 定时任务执行星期无效";
const std::string kUnit = "无效输入: 定时任务周期无效";
// For monthly and yearly dates. With no year given, February 29 is accepted, while February 30 and
// April 31 are not.
const std::string kDate = "无效输入: 定时任务日期无效";
// The limit is 43200 minutes, and hours are held to the same length: 720 * 60 = 43200 passes, 721
// * 60 = 43260 does not.
const std::string kInterval = "无效输入: 定时任务执行间隔无效";
const std::string kAnchorAt = "无效输入: 定时任务间隔起始时间无效";
// The anchor must be a real calendar date with nothing after it: 2024-02-29 passes, and 2025-02-29
// fails because 2025 is no leap year.
const std::string kAnchorDate = "无效输入: 隔周起始日期无效";
// An object body without braces. It leaves out the weekdays, so each case adds its own list and
// closes the object.
const std::string kWeeklyDays = R"("time":"08:30","unit":"weekly")";
// Valid weekdays and anchor for the interval cases, so that only the interval length decides the
// outcome.
const std::string kInterval0 = R"("weekdays":[1],"anchorAt":"2025-01-01T00:00:00Z")";

// Some rows fix which key is looked at first. A biweekly rule with a bad anchor and no weekdays
// reports the weekdays. When intervalMinutes is present, hours is not consulted: 30 minutes passes
// beside 5000 hours, and a null intervalMinutes fails although 5 hours alone would be in range.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ScheduleValidationTest,
    ::testing::Values(
        // not JSON, and JSON that is no object
        ValidationCase{"daily", "{", "无效输入: 定时规则 JSON 无效: EOF while parsing an object at line 1 column 1"},
        ValidationCase{"once", "[]", kOnce}, ValidationCase{"interval", "null", kInterval},
        // once
        ValidationCase{"once", R"({"at":"2025-03-01T08:00:00+08:00"})", kOk},
        ValidationCase{"once", R"({"at":"2025-03-01 08:00:00.5z"})", kOk},
        ValidationCase{"once", R"({"at":"2025-03-01T08:00+08:00"})", kOnce},
        ValidationCase{"once", R"({"at":"2025-03-01T08:00:00"})", kOnce},
        ValidationCase{"once", R"({"at":20250301})", kOnce},
        // daily and weekly
        ValidationCase{"daily", R"({"time":"23:59","extra":1})", kOk},
        ValidationCase{"daily", R"({"time":"24:00"})", kTime}, ValidationCase{"daily", R"({"time":"08:60"})", kTime},
        ValidationCase{"daily", R"({"time":"08:30:00"})", kTime},
        ValidationCase{"daily", R"({"time":"08:30 "})", kTime}, ValidationCase{"daily", R"({"time":"-1:30"})", kTime},
        ValidationCase{"daily", R"({"time":"08:"})", kTime}, ValidationCase{"daily", R"({"time":"7:05"})", kOk},
        ValidationCase{"daily", R"({"time":830})", kTime},
        ValidationCase{"weekly", R"({"time":"08:30","weekday":6})", kOk},
        ValidationCase{"weekly", R"({"time":"08:30","weekday":0})", kOk},
        ValidationCase{"weekly", R"({"time":"08:30","weekday":7})", kWeekday},
        ValidationCase{"weekly", R"({"time":"08:30","weekday":"3"})", kWeekday},
        ValidationCase{"weekly", R"({"time":"08:30","weekday":3.0})", kWeekday},
        ValidationCase{"weekly", R"({"time":"8:3x","weekday":3})", kTime},
        // period
        ValidationCase{"period", R"({"time":"08:30","unit":"daily"})", kOk},
        ValidationCase{"period", R"({"unit":"daily"})", kTime},
        ValidationCase{"period", R"({"time":"08:30","unit":"Daily"})", kUnit},
        ValidationCase{"period", R"({"time":"08:30"})", kUnit},
        ValidationCase{"period", "{" + kWeeklyDays + R"(,"weekdays":[0,0,6]})", kOk},
        ValidationCase{"period", "{" + kWeeklyDays + R"(,"weekdays":[]})", kWeekday},
        ValidationCase{"period", "{" + kWeeklyDays + R"(,"weekdays":[1.0]})", kWeekday},
        ValidationCase{"period", "{" + kWeeklyDays + R"(,"weekdays":[-1]})", kWeekday},
        ValidationCase{"period", "{" + kWeeklyDays + R"(,"weekdays":[7]})", kWeekday},
        ValidationCase{"period", R"({"time":"08:30","unit":"biweekly","weekdays":[1],"anchorDate":"2024-02-29"})", kOk},
        ValidationCase{"period", R"({"time":"08:30","unit":"biweekly","weekdays":[1],"anchorDate":"2025-02-29"})",
                       kAnchorDate},
        ValidationCase{"period", R"({"time":"08:30","unit":"biweekly","weekdays":[1],"anchorDate":"2025-01-01x"})",
                       kAnchorDate},
        ValidationCase{"period", R"({"time":"08:30","unit":"biweekly","anchorDate":"bad"})", kWeekday},
        ValidationCase{"period", R"({"time":"08:30","unit":"monthly","day":31})", kOk},
        ValidationCase{"period", R"({"time":"08:30","unit":"monthly","day":0})", kDate},
        ValidationCase{"period", R"({"time":"08:30","unit":"monthly","day":32})", kDate},
        ValidationCase{"period", R"({"time":"08:30","unit":"yearly","month":2,"day":29})", kOk},
        ValidationCase{"period", R"({"time":"08:30","unit":"yearly","month":2,"day":30})", kDate},
        ValidationCase{"period", R"({"time":"08:30","unit":"yearly","month":4,"day":31})", kDate},
        ValidationCase{"period", R"({"time":"08:30","unit":"yearly","month":13,"day":1})", kDate},
        // interval
        ValidationCase{"interval", R"({"intervalMinutes":30,"hours":5000,)" + kInterval0 + "}", kOk},
        ValidationCase{"interval", R"({"hours":720,)" + kInterval0 + "}", kOk},
        ValidationCase{"interval", R"({"hours":721,)" + kInterval0 + "}", kInterval},
        ValidationCase{"interval", R"({"intervalMinutes":null,"hours":5,)" + kInterval0 + "}", kInterval},
        ValidationCase{"interval", R"({"intervalMinutes":43201,)" + kInterval0 + "}", kInterval},
        ValidationCase{"interval", R"({"intervalMinutes":43200,)" + kInterval0 + "}", kOk},
        ValidationCase{"interval", R"({"intervalMinutes":30,"anchorAt":"2025-01-01T00:00:00Z"})", kWeekday},
        ValidationCase{"interval", R"({"intervalMinutes":30,"weekdays":[1],"anchorAt":"2025-01-01"})", kAnchorAt},
        // repeated keys: the last one counts
        ValidationCase{"daily", R"({"time":"bad","time":"07:00"})", kOk}));

// Names match by exact text, so a change of letter case or an empty string is refused.
TEST(ScheduleKindsTest, KindsAndModesAreExactTexts) {
  for (const char* kind : {"once", "daily", "weekly", "period", "interval"}) EXPECT_TRUE(validate_schedule_kind(kind));
  for (const char* kind : {"Daily", "hourly", ""})
    EXPECT_EQ(error_text(validate_schedule_kind(kind)), "无效输入: 不支持的定时任务频率");
  for (const char* mode : {"safe", "confirm", "full-auto"}) EXPECT_TRUE(validate_permission_mode(mode));
  for (const char* mode : {"Safe", "auto", ""})
    EXPECT_EQ(error_text(validate_permission_mode(mode)), "无效输入: 不支持的定时任务权限模式");
}

}  // namespace
}  // namespace mirevak::store

// The answer and event lines are written straight to text; they must read
// exactly as the same message built as a value and written compactly.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/page_messages.h"

namespace mirevak::platform {
namespace {

TEST(WireMessages, AnswersAndEventsReadAsTheirValuesWritten) {
  const std::vector<Json> values = {
      nullptr,
      true,
      false,
      0,
      -42,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::uint64_t>::max(),
      1.5,
      200.0,
      "plain",
      "quote \" backslash \\ newline \n tab \t control \x01 中文",
      std::string("broken \xff utf-8"),
      Json::array({1, "two", nullptr}),
      Json{{"z", 1}, {"a", Json::object()}, {"list", Json::array()}},
  };
  for (const Json& value : values) {
    SCOPED_TRACE(json::dump_compact(value));
    for (const Json& id : {Json(7), Json("id-\"x\""), Json(nullptr)}) {
      EXPECT_EQ(answer_message(id, value), json::dump_compact(Json{{"id", id}, {"ok", value}}));
    }
    EXPECT_EQ(event_message("turn:\"done\"", value),
              json::dump_compact(Json{{"event", "turn:\"done\""}, {"payload", value}}));
  }
  EXPECT_EQ(answer_message(3, fail(AppError::message("no \"such\" thing"))), R"({"id":3,"error":"no \"such\" thing"})");
}

}  // namespace
}  // namespace mirevak::platform

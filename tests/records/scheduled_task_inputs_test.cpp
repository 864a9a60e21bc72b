/*
 * Checks how the create and update inputs of a scheduled task are read from JSON that is already
 * parsed, so the error texts carry no line or column. Create demands its main members, while
 * update demands only `taskId` and treats the rest as changes that may be left out. In array form
 * both need exactly nine values.
 */
#include "records/scheduled_task_inputs.h"

#include <gtest/gtest.h>

#include "records/read_outcome.h"

namespace mirevak::records {
namespace {

using testing::value_outcome;

struct ScheduleCase {
  std::string input, expected;
};

TEST(ScheduledTaskInputs, CreateInputFromCommandArgument) {
  // `modelId` is left out so that each case can supply, omit or spoil it.
  const std::string base =
      R"("projectId":"p","name":"n","prompt":"go","scheduleKind":"daily","scheduleJson":"{\"time\":\"09:00\"}",)"
      R"("permissionMode":"full-auto")";
  // The last two array places may be null but not absent: eight values are too few and ten too
  // many.
  const ScheduleCase cases[] = {
      {"{" + base + R"(,"modelId":"m"})", "ok"},
      {"{" + base + R"(,"modelId":"m","nextRunAt":null,"workflowSkillPath":"w/SKILL.md","enabled":false})", "ok"},
      {"{" + base + "}", "missing field `modelId`"},
      {"{" + base + R"(,"modelId":null})", "invalid type: null, expected a string"},
      {"{" + base + R"(,"modelId":"m","nextRunAt":5})", "invalid type: integer `5`, expected a string"},
      {R"(["p","n","go","once","{}","safe","m",null,null])", "ok"},
      {R"(["p","n","go","once","{}","safe","m",null])",
       "invalid length 8, expected struct ScheduledTaskCreateInput with 9 elements"},
      {R"(["p","n","go","once","{}","safe","m",null,null,true])",
       "invalid length 10, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_outcome<ScheduledTaskCreateInput>(c.input), c.expected) << c.input;
}

TEST(ScheduledTaskInputs, UpdateInputIsPartial) {
  const ScheduleCase cases[] = {
      {R"({"taskId":"t"})", "ok"},
      {R"({"taskId":"t","name":null,"enabled":true,"workflowSkillPath":"ignored"})", "ok"},
      {R"({"name":"n"})", "missing field `taskId`"},
      {R"({"taskId":"t","enabled":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"(["t",null,null,null,null,null,null,null])",
       "invalid length 8, expected struct ScheduledTaskUpdateInput with 9 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_outcome<ScheduledTaskUpdateInput>(c.input), c.expected) << c.input;

  // A null member reads the same as a missing one, so this input asks for no change to the name.
  auto only_id = from_value<ScheduledTaskUpdateInput>(*json::parse(R"({"taskId":"t","name":null})")).value();
  EXPECT_FALSE(only_id.name || only_id.prompt || only_id.scheduleKind || only_id.scheduleJson ||
               only_id.permissionMode || only_id.modelId || only_id.nextRunAt || only_id.enabled);
  // The ninth place is `enabled`. Comparing with an optional holding false matters, because a
  // plain falsity check would also accept an empty one.
  auto off = from_value<ScheduledTaskUpdateInput>(*json::parse(R"(["t",null,null,null,null,null,null,null,false])"));
  EXPECT_EQ(off.value().enabled, std::optional<bool>(false));
}

}  // namespace
}  // namespace mirevak::records

/*
 * Checks command_schema, which turns a command table into JSON that describes the commands and
 * their records, and schema_text, which lays such JSON out as text. The types come from the
 * entries that main_command, task_command and blocking_command build, and a record's fields come
 * from its RecordInfo. The tests dispatch no command: the bodies are there for their signatures.
 */
#include "commands/command_schema.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/async/runtime.h"
#include "commands/binding.h"

namespace mirevak {

namespace {
struct Cursor {
  std::string id;
  std::optional<std::string> after;
};
}  // namespace

// The schema shows the fields in the order of this tuple, and the choice of required or optional
// becomes each field's "presence".
template <>
struct records::RecordInfo<Cursor> {
  static constexpr std::string_view name = "Cursor";
  static constexpr auto fields = std::tuple{required("id", &Cursor::id), optional("after", &Cursor::after)};
};

namespace commands {
namespace {

using Text = std::string;
using OptCount = std::optional<std::uint32_t>;

// The answer's type comes from the body's Result, awaited or not, for each
// way an entry runs; arguments keep their reading order; commands come in
// the order of their names, with every record they take or answer.
TEST(CommandSchema, DescribesEachCommandsArgumentsAndAnswer) {
  base::Runtime runtime;
  // The entries stand in the order c, a, b and the expected JSON has a, b, c, so a missing sort
  // would show. Status carries no value and is described as "null". Cursor is both taken and
  // answered by b_blocking, yet it appears once under "records".
  const CommandTable table = {
      main_command(
          "c_main", [](const Call&, Text, OptCount) -> Result<std::vector<Text>> { return {}; }, arg<Text>("name"),
          arg<OptCount>("limit")),
      task_command("a_task", [](const Call&) -> asio::awaitable<Status> { co_return Status{}; }),
      blocking_command(
          runtime, "b_blocking", [](const Call&, const std::optional<Cursor>& c) -> Result<Cursor> { return *c; },
          arg<std::optional<Cursor>>("before")),
  };
  const Result<Json> schema = command_schema(table);
  ASSERT_TRUE(schema) << schema.error().display();
  EXPECT_EQ(*schema, Json::parse(R"({
    "commands": [
      {"name": "a_task", "args": [], "result": "null"},
      {"name": "b_blocking", "args": [{"key": "before", "type": {"optional": {"record": "Cursor"}}}],
       "result": {"record": "Cursor"}},
      {"name": "c_main", "args": [{"key": "name", "type": "string"}, {"key": "limit", "type": {"optional": "u32"}}],
       "result": {"list": "string"}}],
    "records": {"Cursor": {"fields": [
      {"key": "id", "type": "string", "presence": "required"},
      {"key": "after", "type": {"optional": "string"}, "presence": "optional"}]}}})"));
}

TEST(CommandSchema, RefusesATableItCannotDescribe) {
  const auto body = [](const Call&) -> Result<bool> { return true; };
  // One bad entry fails the whole call: the caller gets an error naming the command, not a partial
  // schema.
  const Result<Json> twice = command_schema({main_command("same", body), main_command("same", body)});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().display(), "command same is listed twice");

  // Built by hand with an empty last member, so the entry can be named and run but tells nothing
  // about its types.
  CommandEntry undescribed{"bare", RunsOn::MainThread, [](const Call&) -> Result<Json> { return Json(nullptr); }, {}};
  const Result<Json> bare = command_schema({std::move(undescribed)});
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().display(), "command bare has no description of its types");
}

// Short containers stay on one line; longer ones take a line per member.
TEST(CommandSchema, WritesShortContainersOnOneLine) {
  // The string of 90 characters is too long for a short line, so each container around it has to
  // break, up to the root, while "commands" beside it stays compact.
  const Json schema = {{"commands", Json::array({Json{{"name", "a"}, {"args", Json::array()}}})},
                       {"records", {{"R", {{"fields", Json::array({std::string(90, 'x')})}}}}}};
  EXPECT_EQ(schema_text(schema),
            "{\n"
            "  \"commands\": [{\"name\":\"a\",\"args\":[]}],\n"
            "  \"records\": {\n"
            "    \"R\": {\n"
            "      \"fields\": [\n"
            "        \"" +
                std::string(90, 'x') +
                "\"\n"
                "      ]\n"
                "    }\n"
                "  }\n"
                "}\n");
}

}  // namespace
}  // namespace commands
}  // namespace mirevak

/*
 * Follows a supplement task from the start request to the record kept for it. Requests are read
 * from parsed JSON, so their errors have no position, while records are read from text and report
 * line and column. A new record copies the request and adds its own status, times and empty texts.
 * Most cases are made by altering one valid text with the helpers below, so each refusal has a
 * single cause.
 */
#include "records/supplement_task.h"

#include <gtest/gtest.h>

#include "records/read_outcome.h"

namespace mirevak::records {
namespace {

using testing::text_outcome;
using testing::value_outcome;

struct SupplementCase {
  std::string input, expected;
};

// The first `n` values of an object, as the array form.
std::string first_values(const std::string& object_text, std::size_t n) {
  // Array values go by position, so this relies on Json walking the keys in the order they were
  // written. When `n` exceeds the number of values, the rest is filled with true: for 15 values
  // from a 13-key request, the first true fits the confirmation flag and the second is surplus.
  Json object = *json::parse(object_text), array = Json::array();
  for (const auto& [key, value] : object.items())
    if (array.size() < n) array.push_back(value);
  while (array.size() < n) array.push_back(true);
  return json::dump_compact(array);
}

// Replaces the first match only. A missing match is reported as a failure, because the text then
// comes back unchanged and the case would be testing something else.
std::string with(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Thirteen of the fourteen members are given; the confirmation flag is left out because it is
// optional. 4294967295 is the largest value a 32-bit ordinal can hold.
const std::string kRequest =
    R"({"jobId":"j1","workflow":"drama","episode":"e1","group":"g1","sourceShotIds":["s1","s2"],)"
    R"("sourceShotOrdinals":[0,4294967295],"prompt":"p","references":[{"kind":"image","name":"a","path":"r/a.png"}],)"
    R"("model":"m","durationSeconds":5,"aspectRatio":"9:16","outputPath":"o.mp4","metadataPath":"o.json"})";

TEST(SupplementTask, StartRequestFromCommandArgument) {
  // Whole numbers outside the range, such as -1 or 4294967296, are invalid values, but anything
  // written with a decimal point is an invalid type, even 2.0. The flag may be missing but not
  // null. That is why thirteen array values are enough, although the message for twelve says
  // fourteen.
  const SupplementCase cases[] = {
      {kRequest, "ok"},
      {with(kRequest, R"("jobId":"j1")", R"("jobId":"j1","unsupportedVideoReferencesConfirmed":true)"), "ok"},
      {with(kRequest, R"("jobId":"j1")", R"("jobId":"j1","unsupportedVideoReferencesConfirmed":null)"),
       "invalid type: null, expected a boolean"},
      {with(kRequest, R"("durationSeconds":5)", R"("durationSeconds":"5")"),
       "invalid type: string \"5\", expected f64"},
      {with(kRequest, "[0,4294967295]", "[-1]"), "invalid value: integer `-1`, expected u32"},
      {with(kRequest, "[0,4294967295]", "[4294967296]"), "invalid value: integer `4294967296`, expected u32"},
      {with(kRequest, "[0,4294967295]", "[1.5]"), "invalid type: floating point `1.5`, expected u32"},
      {with(kRequest, "[0,4294967295]", "[2.0]"), "invalid type: floating point `2.0`, expected u32"},
      {with(kRequest, R"({"kind":"image",)", "{"), "missing field `kind`"},
      {with(kRequest, R"({"kind":"image","name":"a","path":"r/a.png"})", R"(["image","a"])"),
       "invalid length 2, expected struct SupplementTaskReference with 3 elements"},
      {with(kRequest, R"("model":"m",)", ""), "missing field `model`"},
      {first_values(kRequest, 13), "ok"},
      {first_values(kRequest, 12), "invalid length 12, expected struct StartSupplementTaskRequest with 14 elements"},
      {first_values(kRequest, 15), "invalid length 15, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_outcome<StartSupplementTaskRequest>(c.input), c.expected) << c.input;

  auto whole = from_value<StartSupplementTaskRequest>(*json::parse(kRequest)).value();
  auto fractional = from_value<StartSupplementTaskRequest>(
                        *json::parse(with(kRequest, R"("durationSeconds":5)", R"("durationSeconds":5.0)")))
                        .value();
  // A duration accepts both spellings of a whole number and stores the same double.
  EXPECT_EQ(whole.durationSeconds, 5.0);
  EXPECT_EQ(fractional.durationSeconds, 5.0);
  EXPECT_FALSE(whole.unsupportedVideoReferencesConfirmed);
  EXPECT_EQ(whole.sourceShotOrdinals, (std::vector<std::uint32_t>{0, 4294967295u}));
}

// Eleven of the 27 record keys are absent, and reading fills them with empty text or false. The
// `\n` inside the prompt is a JSON escape, not a line break in this text.
const std::string kRecord =
    R"({"jobId":"j1","workflow":"drama","status":"running","episode":"第一集","group":"g1","sourceShotIds":["s1"],)"
    R"("sourceShotOrdinals":[1],"prompt":"镜头\n推近","references":[{"kind":"image","name":"a","path":"r/a.png"}],)"
    R"("model":"m","durationSeconds":5,"aspectRatio":"9:16","outputPath":"o.mp4","metadataPath":"o.json",)"
    R"("createdAt":"2024-05-01T10:00:00+08:00","updatedAt":"2024-05-01T10:00:00.5+08:00"})";

TEST(SupplementTask, RecordWrittenWithEveryKey) {
  auto record = from_text<SupplementTaskRecord>(kRecord).value();
  // The duration read as 5 is written as 5.0, and the time with half a second keeps its exact
  // spelling because times are held as text.
  EXPECT_EQ(to_compact(record),
            R"({"jobId":"j1","workflow":"drama","status":"running","episode":"第一集","group":"g1",)"
            R"("sourceShotIds":["s1"],"sourceShotOrdinals":[1],"prompt":"镜头\n推近",)"
            R"("references":[{"kind":"image","name":"a","path":"r/a.png"}],"model":"m","durationSeconds":5.0,)"
            R"("aspectRatio":"9:16","outputPath":"o.mp4","metadataPath":"o.json",)"
            R"("unsupportedVideoReferencesConfirmed":false,"taskCode":"","taskNo":"","resultUrl":"","error":"",)"
            R"("failureCode":"","createdAt":"2024-05-01T10:00:00+08:00","updatedAt":"2024-05-01T10:00:00.5+08:00",)"
            R"("submittedAt":"","completedAt":"","dismissedAt":"","runnerInstanceId":"","heartbeatAt":""})");

  // The state file's indented form.
  record.sourceShotIds.clear();
  record.sourceShotOrdinals.clear();
  record.durationSeconds = 4.25;
  const std::string pretty = to_pretty(record);
  const std::string head =
      "{\n"
      "  \"jobId\": \"j1\",\n"
      "  \"workflow\": \"drama\",\n"
      "  \"status\": \"running\",\n"
      "  \"episode\": \"第一集\",\n"
      "  \"group\": \"g1\",\n"
      "  \"sourceShotIds\": [],\n"
      "  \"sourceShotOrdinals\": [],\n"
      "  \"prompt\": \"镜头\\n推近\",\n"
      "  \"references\": [\n"
      "    {\n"
      "      \"kind\": \"image\",\n"
      "      \"name\": \"a\",\n"
      "      \"path\": \"r/a.png\"\n"
      "    }\n"
      "  ],\n"
      "  \"model\": \"m\",\n"
      "  \"durationSeconds\": 4.25,\n";
  EXPECT_EQ(pretty.substr(0, head.size()), head);
  const std::string tail = ",\n  \"heartbeatAt\": \"\"\n}";
  // Literal comparison covers both ends of the text; the read and rewrite below covers its whole
  // length.
  EXPECT_EQ(pretty.substr(pretty.size() - tail.size()), tail);
  EXPECT_EQ(to_pretty(from_text<SupplementTaskRecord>(pretty).value()), pretty);
}

TEST(SupplementTask, RecordReadRefusals) {
  // The sample has only 16 keys, so it is read and written once to gain all 27 before being turned
  // into an array. The cases below pass that array through first_values again to cut or extend it.
  const std::string array27 = first_values(to_compact(from_text<SupplementTaskRecord>(kRecord).value()), 27);
  // Columns count bytes, not characters: the three characters of the episode take nine, which puts
  // the null `taskNo` at column 97. The 22nd array place is updatedAt, the last required one, so
  // 21 values fail while 22 pass and the five after it stay empty.
  const SupplementCase cases[] = {
      {" \n" + kRecord + "\r\n\t", "ok"},
      {kRecord + " {}", "trailing characters at line 1 column 403"},
      {with(kRecord, R"("group":"g1")", R"("group":"g1","taskNo":null)"),
       "invalid type: null, expected a string at line 1 column 97"},
      {with(kRecord, "[1]", "[1,2.0]"), "invalid type: floating point `2.0`, expected u32 at line 1 column 135"},
      {with(kRecord, "[1]", "[4294967296]"), "invalid value: integer `4294967296`, expected u32 at line 1 column 133"},
      {with(kRecord, R"("jobId":"j1")", R"("jobId":"j1","x":{"y":[null,{}]},"jobId":"j1")"),
       "duplicate field `jobId` at line 1 column 41"},
      {with(kRecord, R"("jobId")", R"("JobId")"), "missing field `jobId` at line 1 column 401"},
      {with(kRecord, R"(,"path":"r/a.png")", ""), "missing field `path` at line 1 column 202"},
      {first_values(array27, 21),
       "invalid length 21, expected struct SupplementTaskRecord with 27 elements at line 1 column 197"},
      {first_values(array27, 22), "ok"},
      {first_values(array27, 28), "trailing characters at line 1 column 243"},
      {"7", "invalid type: integer `7`, expected struct SupplementTaskRecord at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_outcome<SupplementTaskRecord>(c.input), c.expected) << c.input;
}

TEST(SupplementTask, NewRecordTakesTheRequest) {
  // The flag is set to true because a record's default is false, so a value that was not copied
  // would show.
  auto request =
      from_value<StartSupplementTaskRequest>(
          *json::parse(with(kRequest, R"("jobId":"j1")", R"("jobId":"j1","unsupportedVideoReferencesConfirmed":true)")))
          .value();
  const std::string now = "2024-05-01T10:00:00.123+08:00";
  Json record = to_json(new_supplement_task_record(request, now));
  Json given = to_json(request);
  // Walking the request's own keys means a member added to the request later must also reach the
  // record.
  for (const auto& [key, value] : given.items()) EXPECT_EQ(record.at(key), value) << key;
  EXPECT_EQ(record.at("status"), "submitting");
  EXPECT_EQ(record.at("createdAt"), now);
  EXPECT_EQ(record.at("updatedAt"), now);
  // These start empty, submittedAt included, although createdAt and updatedAt already hold the
  // given time.
  for (const char* key : {"taskCode", "taskNo", "resultUrl", "error", "failureCode", "submittedAt", "completedAt",
                          "dismissedAt", "runnerInstanceId", "heartbeatAt"})
    EXPECT_EQ(record.at(key), "") << key;
}

}  // namespace
}  // namespace mirevak::records

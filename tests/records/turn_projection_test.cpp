/*
 * Holds fixed the stored JSON form of a turn projection: which keys are written and in what order,
 * what the reader accepts, and how refusals are worded. Inputs are a hand-written full text, small
 * literals, or a new projection turned into JSON and changed by an edit. An edited object cannot
 * hold a repeated key, so those checks splice or write the text directly. Results of text_error
 * carry a line and column, while those of text_message have no position, which keeps the tables
 * free of column numbers.
 */
#include <gtest/gtest.h>

#include <functional>

#include "read_helpers.h"
#include "records/turn_projection.h"

namespace mirevak::records {
namespace {

using record_test::read_ok;
using record_test::text_error;
using record_test::text_message;

// metadataJson is a text that holds JSON of its own, so its inner quotes are escaped and must come
// through the round trip unchanged.
constexpr std::string_view kMessage =
    R"({"id":"m1","conversationId":"c1","role":"tool","content":"ls\n","metadataJson":"{\"codexTaskId\":\"codex-turn-1\"}","createdAt":"2025-01-02T03:04:05.678Z"})";

// Keys stand in the writer's exact order and without spaces, since the round trip compares bytes.
// Numbers sit at their limits: eventSeq is the largest u64 and codexRetryAttempt the largest u32,
// while updatedAt is negative to show that it is signed. The same message is placed in both
// transcript lists.
std::string full_projection_text() {
  const std::string msg(kMessage);
  return R"({"taskId":"codex-turn-1","conversationId":"c1","status":"succeeded","eventSeq":18446744073709551615,)"
         R"("threadId":"th","turnId":null,"assistantText":"a\n\nb","transcriptItems":[)" +
         msg +
         R"(],)"
         R"("reducerState":{"taskId":"codex-turn-1","conversationId":"c1","assistantMessageId":"codex-assistant-live-codex-turn-1",)"
         R"("assistantStreamState":{"completedTexts":["a"],"activeDelta":"b","text":"a\n\nb"},"transcriptItems":[)" +
         msg +
         R"(],)"
         R"("persistableOrder":["m1"],"textBuffers":{"command-output:a":"out","plan:b":"p"},)"
         R"("approvalRequests":{"7":{"id":"m2","approvalId":"ap","requestMethod":"item/commandExecution/requestApproval",)"
         R"("itemId":"","threadId":"th","turnId":"tu","action":"ls","reason":""}},"localProjectionSeq":3,)"
         R"("codexRetryAttempt":4294967295},"errorMessage":"boom","updatedAt":-5})";
}

// The initial projection as JSON, changed by `edit`, as compact text.
std::string edited(const std::function<void(Json&)>& edit) {
  // The starting record reads without error, so a refusal comes from the edit alone.
  Json j = to_json(new_turn_projection("codex-turn-1", "c1"));
  edit(j);
  return json::dump_compact(j);
}

// Drops the keys and keeps the values in the order the object holds them. The result is a valid
// array form because that order is the writer's field order; sorted keys would put values in the
// wrong places. Nested objects stay objects.
Json values_of(const Json& object) {
  Json arr = Json::array();
  for (const auto& [k, v] : object.items()) arr.push_back(v);
  return arr;
}

TEST(TurnProjection, InitialProjectionWritesEveryKey) {
  // The extra suffix shows that the whole task id, not a part of it, follows codex-assistant-live-
  // in assistantMessageId.
  auto p = new_turn_projection("codex-turn-1-2", "c1");
  const std::string text = to_compact(p);
  EXPECT_EQ(
      text,
      R"({"taskId":"codex-turn-1-2","conversationId":"c1","status":"running","eventSeq":0,"threadId":null,)"
      R"("turnId":null,"assistantText":"","transcriptItems":[],"reducerState":{"taskId":"codex-turn-1-2",)"
      R"("conversationId":"c1","assistantMessageId":"codex-assistant-live-codex-turn-1-2","assistantStreamState":)"
      R"({"completedTexts":[],"activeDelta":"","text":""},"transcriptItems":[],"persistableOrder":[],)"
      R"("textBuffers":{},"approvalRequests":{},"localProjectionSeq":0,"codexRetryAttempt":0},)"
      R"("errorMessage":null,"updatedAt":0})");
  // Comparing records shows that no value is lost, and comparing texts shows that key order and
  // nulls are stable too.
  auto back = read_ok<TurnProjection>(text);
  EXPECT_EQ(back, p);
  EXPECT_EQ(to_compact(back), text);
}

TEST(TurnProjection, FullProjectionRoundTripsByteForByte) {
  const std::string text = full_projection_text();
  auto p = read_ok<TurnProjection>(text);
  // This number does not fit a signed 64-bit integer and a double would round it, so it shows that
  // the value stays unsigned from text to record.
  EXPECT_EQ(p.eventSeq, 18446744073709551615ull);
  EXPECT_EQ(p.updatedAt, -5);
  EXPECT_FALSE(p.turnId);
  EXPECT_EQ(p.reducerState.approvalRequests.at("7").requestMethod, "item/commandExecution/requestApproval");
  EXPECT_EQ(to_compact(p), text);
  EXPECT_EQ(read_ok<TurnProjection>(to_compact(p)), p);

  // The array form (accepted on reading only) gives the same record.
  EXPECT_EQ(read_ok<TurnProjection>(json::dump_compact(values_of(json::parse(text).value()))), p);
}

TEST(TurnProjection, OptionalTextsMissingOrNullAreWrittenAsNull) {
  // The three optional keys are taken out altogether. The writer puts them back as null, so the
  // output equals that of an untouched initial projection.
  auto p = read_ok<TurnProjection>(edited([](Json& j) {
    json::swap_remove(j, "threadId");
    json::swap_remove(j, "turnId");
    json::swap_remove(j, "errorMessage");
  }));
  EXPECT_FALSE(p.threadId);
  EXPECT_EQ(to_compact(p), to_compact(new_turn_projection("codex-turn-1", "c1")));
  // An explicit null reads just like the absent key above.
  EXPECT_EQ(read_ok<TurnProjection>(edited([](Json& j) { j["threadId"] = nullptr; })).threadId, std::nullopt);
}

TEST(TurnProjection, MapsAreWrittenInByteOrderAndTakeTheLastRepeat) {
  // Leaves an empty map that can be found in the text and swapped for one with a repeated key.
  auto text = edited([](Json& j) { j["reducerState"]["textBuffers"] = Json::object(); });
  const std::string marker = R"("textBuffers":{})";
  auto at = text.find(marker);
  // Stops the test when the marker is not found, since replace throws for a position past the end.
  ASSERT_NE(at, std::string::npos);
  text.replace(at, marker.size(),
               R"("textBuffers":{"plan:b":"1","command-output:a":"2","plan:b":"3","é":"4","z":"5"})");
  auto p = read_ok<TurnProjection>(text);
  // plan:b is given twice, first as 1 and then as 3, and the later value wins.
  EXPECT_EQ(p.reducerState.textBuffers.at("plan:b"), "3");
  // Order is by byte, not by alphabet or by input: z is 0x7A and é starts with 0xC3, so z is
  // written first although é came before it.
  EXPECT_NE(to_compact(p).find(R"("textBuffers":{"command-output:a":"2","plan:b":"3","z":"5","é":"4"})"),
            std::string::npos);

  // Repeats are accepted among the keys of a map but not among the fields of a record. The second
  // textBuffers key covers columns 35 to 47, and the error points at its end, before any missing
  // field is noticed.
  const std::string twice = R"({"reducerState":{"textBuffers":{},"textBuffers":{}}})";
  EXPECT_EQ(text_error<TurnProjection>(twice), "duplicate field `textBuffers` at line 1 column 47");
}

// Two rows use the array form, made with values_of and then cut short. Without its last value the
// projection has 10 of 11, and without index 9 the reducer state has 9 of 10.
TEST(TurnProjection, Refusals) {
  // An edit to apply to the initial projection, and the message without position, or "ok", that
  // reading the result must give.
  struct Case {
    std::function<void(Json&)> edit;
    std::string expected;
  };
  // With two keys gone, taskId is named because it comes first in field order. Integer limits are
  // exact: 9223372036854775808 is one too many for i64 and 4294967296 one too many for u32, while
  // 4294967295 passes. A whole float such as 1.0 is still refused for an integer field. The last
  // row shows that status is not held to a fixed set of words.
  const Case cases[] = {
      {[](Json& j) { j.erase("taskId"), j.erase("updatedAt"); }, "missing field `taskId`"},
      {[](Json& j) { j["TaskId"] = j["taskId"], j.erase("taskId"); }, "missing field `taskId`"},
      {[](Json& j) { j["status"] = nullptr; }, "invalid type: null, expected a string"},
      {[](Json& j) { j["eventSeq"] = -1; }, "invalid value: integer `-1`, expected u64"},
      {[](Json& j) { j["eventSeq"] = 1.0; }, "invalid type: floating point `1.0`, expected u64"},
      {[](Json& j) { j["updatedAt"] = 9223372036854775808ull; },
       "invalid value: integer `9223372036854775808`, expected i64"},
      {[](Json& j) { j["updatedAt"] = "5"; }, "invalid type: string \"5\", expected i64"},
      {[](Json& j) { j["reducerState"] = "x"; }, "invalid type: string \"x\", expected struct CodexTurnReducerState"},
      {[](Json& j) { j["transcriptItems"] = Json::array({1}); },
       "invalid type: integer `1`, expected struct ProjectionMessage"},
      {[](Json& j) { j["reducerState"].erase("codexRetryAttempt"); }, "missing field `codexRetryAttempt`"},
      {[](Json& j) { j["reducerState"]["codexRetryAttempt"] = 4294967296ull; },
       "invalid value: integer `4294967296`, expected u32"},
      {[](Json& j) { j["reducerState"]["localProjectionSeq"] = "1"; }, "invalid type: string \"1\", expected u64"},
      {[](Json& j) { j["reducerState"]["localProjectionSeq"] = -1; }, "invalid value: integer `-1`, expected u64"},
      {[](Json& j) { j["reducerState"]["approvalRequests"] = Json::array(); },
       "invalid type: sequence, expected a map"},
      {[](Json& j) {
         // The nested braces build an object with the key k, not an array. The map itself is
         // therefore accepted, and the error is about the number inside it.
         j["reducerState"]["textBuffers"] = {{"k", 1}};
       },
       "invalid type: integer `1`, expected a string"},
      {[](Json& j) { j["reducerState"]["persistableOrder"] = nullptr; }, "invalid type: null, expected a sequence"},
      {[](Json& j) { j["reducerState"]["assistantStreamState"]["completedTexts"] = Json::array({nullptr}); },
       "invalid type: null, expected a string"},
      {[](Json& j) { j["reducerState"]["assistantStreamState"].erase("text"); }, "missing field `text`"},
      {[](Json& j) {
         // A map with the key 1 and a request that has two of its eight texts. The first absent
         // one in field order is named.
         j["reducerState"]["approvalRequests"] = {{"1", {{"id", "m"}, {"approvalId", "a"}}}};
       },
       "missing field `requestMethod`"},
      {[](Json& j) { j = values_of(j), j.erase(j.size() - 1); },
       "invalid length 10, expected struct TurnProjection with 11 elements"},
      {[](Json& j) { j["reducerState"] = values_of(j["reducerState"]), j["reducerState"].erase(9); },
       "invalid length 9, expected struct CodexTurnReducerState with 10 elements"},
      {[](Json& j) { j["reducerState"]["codexRetryAttempt"] = 4294967295ull; }, "ok"},
      {[](Json& j) { j["status"] = "anything"; }, "ok"},
  };
  for (const auto& c : cases) {
    // Kept in a variable so that a failed row can show the text that was read.
    const std::string text = edited(c.edit);
    EXPECT_EQ(text_message<TurnProjection>(text), c.expected) << text;
  }
}

TEST(TurnProjection, ApprovalRequestNeedsEightTexts) {
  // Four of the eight texts are empty on purpose: each must be present, but it may be empty.
  Json request = {{"id", "m"},      {"approvalId", "a"}, {"requestMethod", "r"}, {"itemId", ""},
                  {"threadId", ""}, {"turnId", ""},      {"action", "ls"},       {"reason", ""}};
  EXPECT_EQ(text_message<ApprovalRequestState>(json::dump_compact(request)), "ok");
  for (const auto& [key, value] : request.items()) {
    // A fresh copy on each pass leaves exactly one key missing and does not change the object that
    // the loop is walking over.
    Json missing = request;
    missing.erase(key);
    EXPECT_EQ(text_message<ApprovalRequestState>(json::dump_compact(missing)), "missing field `" + key + "`");
  }
  // Changed after the loop is done with the object. A null text is refused for its type, not as a
  // missing field.
  request["reason"] = nullptr;
  EXPECT_EQ(text_message<ApprovalRequestState>(json::dump_compact(request)), "invalid type: null, expected a string");
  EXPECT_EQ(text_message<ApprovalRequestState>(R"(["m","a","r","","","",""])"),
            "invalid length 7, expected struct ApprovalRequestState with 8 elements");
  EXPECT_EQ(text_message<CodexAssistantStreamState>(R"([[],""])"),
            "invalid length 2, expected struct CodexAssistantStreamState with 3 elements");
}

TEST(TurnProjection, TextLevelRefusals) {
  // Used as a valid base. The last check drops its opening brace so that an unknown key can be put
  // in front of the others.
  const std::string text = to_compact(new_turn_projection("codex-turn-1", "c1"));
  // Blanks, tabs and line ends after the value do not count as trailing characters.
  EXPECT_EQ(text_error<TurnProjection>(text + " \t\r\n"), "ok");
  // With n characters of text the space is column n + 1 and the opening brace n + 2, so the error
  // points past the blank.
  EXPECT_EQ(text_error<TurnProjection>(text + " {}"),
            "trailing characters at line 1 column " + std::to_string(text.size() + 2));
  // The second key covers columns 15 to 22. Its repeat is reported at once, ahead of the many keys
  // that are missing.
  EXPECT_EQ(text_error<TurnProjection>(R"({"status":"a","status":"a"})"),
            "duplicate field `status` at line 1 column 22");
  EXPECT_EQ(text_error<TurnProjection>("null"),
            "invalid type: null, expected struct TurnProjection at line 1 column 1");
  // Unknown members are skipped whatever they hold.
  EXPECT_EQ(text_error<TurnProjection>(R"({"x":[[{"y":[1,2.5,"z",null,{}]}]],)" + text.substr(1)), "ok");
}

}  // namespace
}  // namespace mirevak::records

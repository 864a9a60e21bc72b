/*
 * Checks how JSON becomes the input records of a turn and how such records are written back. There
 * are two ways in: a parsed value, whose errors carry no position, and raw text, whose errors end
 * in a line and column. Many checks are tables that compare an outcome text, either "ok" or the
 * whole error message, so the exact wording is held fixed. The later tests also go the other way,
 * writing records as compact JSON and reading that output again. Static assertions come first and
 * stop the build when field counts drift apart.
 */
#include "records/turn_inputs.h"

#include <gtest/gtest.h>

#include "base/member_count.h"
#include "records/args.h"
#include "records/read_outcome.h"

namespace mirevak::records {
namespace {

// The page sends every option of a turn: a member added to the turn's
// records fails here until the page's input records list it.
constexpr std::size_t kTurnRequestOwnMembers = base::member_count<TurnRequest>() - 1;  // less its base
// The submit input has nine fields and the pending update seven, as the array lengths below show.
// The two equations then hold with six members in TurnMessage and two of TurnRequest's own: 6 + 2
// + 1 = 9 and 6 + 1 = 7. A member added on one side alone stops the build.
static_assert(detail::field_count<CodexTurnSubmitInput>() ==
              base::member_count<TurnMessage>() + kTurnRequestOwnMembers + 1);
// The update leaves out TurnRequest's own members, so a change to those does not touch this count.
static_assert(detail::field_count<CodexPendingMessageUpdateInput>() == base::member_count<TurnMessage>() + 1);

using testing::text_outcome;
using testing::value_outcome;

// One table row: the JSON text to read, and either "ok" or the full error message it must give.
struct TurnInputCase {
  std::string input, expected;
};

// Six keys that are enough for a submit input, kept without the outer braces so that a case can
// append more keys before it closes the object.
const std::string kSubmitBase =
    R"("conversationId":"c1","cwd":"/w","content":"","attachments":[],"selectedSkills":[],"clientRequestId":"r1")";

TEST(TurnInputs, SubmitInputFromCommandArgument) {
  // The nine fields are the six above plus model, modelConfig and workflowSkillPath. The key mode
  // in the second row is none of them and is skipped. A null list is refused even though a null
  // model is fine. In array form values go by position: nine pass, and a tenth gives invalid
  // length 10.
  const TurnInputCase cases[] = {
      {"{" + kSubmitBase + "}", "ok"},
      {"{" + kSubmitBase + R"(,"mode":"agent","model":null,"modelConfig":null,"workflowSkillPath":null})", "ok"},
      {R"({"conversationId":"c1","cwd":"/w","content":"","selectedSkills":[],"clientRequestId":"r1"})",
       "missing field `attachments`"},
      {R"({"conversationId":"c1","cwd":"/w","content":"","attachments":null,"selectedSkills":[],)"
       R"("clientRequestId":"r"})",
       "invalid type: null, expected a sequence"},
      // The first wrong value in document order is reported, before any missing key.
      {R"({"cwd":1,"conversationId":2})", "invalid type: integer `1`, expected a string"},
      {R"({"clientRequestId":"r"})", "missing field `conversationId`"},
      {R"({"conversationId":"c","attachments":[{"name":"a","path":"p","isDirectory":"true"}]})",
       "invalid type: string \"true\", expected a boolean"},
      {"{" + kSubmitBase + R"(,"modelConfig":{"provider":"p","modelName":"m","baseUrl":"u"}})",
       "missing field `apiKey`"},
      {R"({"selectedSkills":[{"name":"s","path":"p"},["only"]]})",
       "invalid length 1, expected struct CodexSkillReference with 2 elements"},
      {R"(["c","/w","",[],null,null,[],null,"r"])", "ok"},
      {R"(["c","/w","",[],null,null,[],null,"r",1])", "invalid length 10, expected fewer elements in array"},
      {R"("text")", "invalid type: string \"text\", expected struct CodexTurnSubmitInput"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_outcome<CodexTurnSubmitInput>(c.input), c.expected) << c.input;

  // A null key and an absent key end the same way: model is null here, the other two are left out,
  // and each reads as an empty optional. The empty content stays a text and does not count as
  // missing.
  auto in = from_value<CodexTurnSubmitInput>(*json::parse("{" + kSubmitBase + R"(,"model":null})")).value();
  EXPECT_FALSE(in.model);
  EXPECT_FALSE(in.workflowSkillPath);
  EXPECT_FALSE(in.modelConfig);
  EXPECT_EQ(in.content, "");
}

TEST(TurnInputs, PendingUpdateAndCursorFromCommandArgument) {
  // In array form the seventh place is selectedSkills. Six values leave it unfilled, and the
  // length is reported instead of a field name. The empty apiKey in the third row passes because
  // the key must be present, not filled.
  const TurnInputCase updates[] = {
      {R"({"clientRequestId":"r","content":"x","attachments":[],"selectedSkills":[]})", "ok"},
      {R"({"clientRequestId":"r","content":"x","attachments":[]})", "missing field `selectedSkills`"},
      {R"(["r","x",[],null,{"provider":"p","modelName":"m","baseUrl":"u","apiKey":""},null,[]])", "ok"},
      {R"(["r","x",[],null,null,null])",
       "invalid length 6, expected struct CodexPendingMessageUpdateInput with 7 elements"},
  };
  for (const auto& c : updates)
    EXPECT_EQ(value_outcome<CodexPendingMessageUpdateInput>(c.input), c.expected) << c.input;

  Json args = *json::parse(R"({"conversationId":"c","bad":{"createdAt":"t","id":5},"nil":null})");
  // The argument is present but wrong, so being optional does not help: createdAt reads well, then
  // the number 5 in id fails. The argument name and the command name are put in front of the
  // reader's own message.
  auto bad = read_arg<std::optional<MessageCursorRecord>>(args, "bad", "conversation_list_message_page");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(),
            "invalid args `bad` for command `conversation_list_message_page`: invalid type: integer `5`, expected a "
            "string");
  // An explicit null and an absent argument both mean no cursor, not an error.
  EXPECT_EQ(read_arg<std::optional<MessageCursorRecord>>(args, "nil", "x").value(), std::nullopt);
  EXPECT_EQ(read_arg<std::optional<MessageCursorRecord>>(args, "beforeCursor", "x").value(), std::nullopt);
}

// Array form needs a value in each place, nullable ones included. Six values for an attachment
// fail, although the seventh field, previewUrl, may be left out of an object.
TEST(TurnInputs, ArrayLengthTexts) {
  EXPECT_EQ(value_outcome<CodexTurnSubmitInput>("[]"),
            "invalid length 0, expected struct CodexTurnSubmitInput with 9 elements");
  EXPECT_EQ(value_outcome<CodexChatAttachment>(R"(["n","p",null,null,null,null])"),
            "invalid length 6, expected struct CodexChatAttachment with 7 elements");
  EXPECT_EQ(value_outcome<CodexSkillReference>(R"(["only"])"),
            "invalid length 1, expected struct CodexSkillReference with 2 elements");
  EXPECT_EQ(value_outcome<CodexSelectedModelConfig>(R"(["p",null,"m","u"])"),
            "invalid length 4, expected struct CodexSelectedModelConfig with 5 elements");
  EXPECT_EQ(value_outcome<MessageCursorRecord>(R"(["t"])"),
            "invalid length 1, expected struct MessageCursorRecord with 2 elements");
  // With the right length, places map to fields in order: name first, then path.
  auto skill = from_value<CodexSkillReference>(*json::parse(R"(["s","skills/s/SKILL.md"])")).value();
  EXPECT_EQ(skill.name, "s");
  EXPECT_EQ(skill.path, "skills/s/SKILL.md");
}

TEST(TurnInputs, StoredListTextsFromText) {
  // Columns count from 1. A missing field is noticed at the closing brace: in the fourth row the
  // second object spans columns 26 to 37, so the error says 37. Trailing characters are reported
  // where the first non-blank one stands: the array ends at 25, the space is 26 and the next array
  // starts at 27.
  const TurnInputCase attachments[] = {
      {"[]", "ok"},
      {" \n[{\"name\":\"a\",\"path\":\"p\",\"isDirectory\":null}]\r\n", "ok"},
      {"null", "invalid type: null, expected a sequence at line 1 column 1"},
      {R"([{"name":"a","path":"p"},{"path":"q"}])", "missing field `name` at line 1 column 37"},
      {R"([{"name":"a"}])", "missing field `path` at line 1 column 13"},
      {R"([{"name":"a","path":"p"}] [])", "trailing characters at line 1 column 27"},
  };
  for (const auto& c : attachments)
    EXPECT_EQ(text_outcome<std::vector<CodexChatAttachment>>(c.input), c.expected) << c.input;

  // An unknown key is skipped with whatever is nested in it. A repeated key is refused at the end
  // of its second appearance, here column 19, even when the value is equal. Keys match by exact
  // case, so Name is unknown and name is missing.
  const TurnInputCase skills[] = {
      {R"([{"name":"s","extra":{"deep":[1,{"x":null}]},"path":"p"}])", "ok"},
      {R"([{"name":"s","name":"s","path":"p"}])", "duplicate field `name` at line 1 column 19"},
      {R"([{"Name":"s","path":"p"}])", "missing field `name` at line 1 column 24"},
  };
  for (const auto& c : skills)
    EXPECT_EQ(text_outcome<std::vector<CodexSkillReference>>(c.input), c.expected) << c.input;
}

TEST(TurnInputs, WrittenFormsKeepEveryKey) {
  // The first entry sets just name and path. Its five optional members stay empty and must come
  // out as null, not be dropped.
  std::vector<CodexChatAttachment> list{{"a.png", "/w/a.png"},
                                        {"d", "/ext/d", "external_reference", "/ext/d", true, "t", "v"}};
  const std::string text = to_compact(list);
  EXPECT_EQ(text, R"([{"name":"a.png","path":"/w/a.png","mode":null,"externalPath":null,"isDirectory":null,)"
                  R"("thumbnailUrl":null,"previewUrl":null},{"name":"d","path":"/ext/d","mode":"external_reference",)"
                  R"("externalPath":"/ext/d","isDirectory":true,"thumbnailUrl":"t","previewUrl":"v"}])");
  auto back = from_text<std::vector<CodexChatAttachment>>(text).value();
  EXPECT_EQ(to_compact(back), text);

  std::vector<CodexSkillReference> skills{{"画图\t\"x\"", "a\\b\x01"}};
  // Characters outside ASCII are written as they are. The tab has a short escape, while byte 1 has
  // none and becomes a four-digit one.
  EXPECT_EQ(to_compact(skills), "[{\"name\":\"画图\\t\\\"x\\\"\",\"path\":\"a\\\\b\\u0001\"}]");
  EXPECT_EQ(to_compact(from_text<std::vector<CodexSkillReference>>(to_compact(skills)).value()), to_compact(skills));
  EXPECT_EQ(to_compact(std::vector<CodexSkillReference>{}), "[]");

  EXPECT_EQ(to_compact(MessageCursorRecord{"2024-01-01T00:00:00+00:00", "m1"}),
            R"({"createdAt":"2024-01-01T00:00:00+00:00","id":"m1"})");
}

TEST(TurnInputs, ModelConfigFullAndStoredForms) {
  const std::string full = R"({"provider":"p","modelName":"m","baseUrl":"u","apiKey":"sk"})";
  auto config = from_value<CodexSelectedModelConfig>(*json::parse(full)).value();
  EXPECT_FALSE(config.displayName);
  // displayName was absent from the input, yet the writer adds it as null in its own place,
  // second.
  EXPECT_EQ(to_compact(config), R"({"provider":"p","displayName":null,"modelName":"m","baseUrl":"u","apiKey":"sk"})");

  // The stored form never carries the key, and reads back with it empty.
  const std::string stored = model_config_to_stored_text(config);
  EXPECT_EQ(stored, R"({"provider":"p","displayName":null,"modelName":"m","baseUrl":"u"})");
  auto back = model_config_from_stored_text(stored).value();
  EXPECT_EQ(back.apiKey, "");
  EXPECT_EQ(back.modelName, "m");
  // Storing what was read back gives the same text, so repeated saves leave it unchanged.
  EXPECT_EQ(model_config_to_stored_text(back), stored);

  // The full reader still insists on the key; the stored reader keeps every other rule.
  EXPECT_EQ(text_outcome<CodexSelectedModelConfig>(stored), "missing field `apiKey` at line 1 column 65");
  // modelName is named, while apiKey, absent as well, is not asked for. The object closes at
  // column 30.
  EXPECT_EQ(model_config_from_stored_text(R"({"provider":"p","baseUrl":"u"})").error().text(),
            "missing field `modelName` at line 1 column 30");
  // The second provider key covers columns 17 to 26, and the error points at its last character.
  EXPECT_EQ(model_config_from_stored_text(R"({"provider":"p","provider":"q"})").error().text(),
            "duplicate field `provider` at line 1 column 26");
  EXPECT_EQ(model_config_from_stored_text("null").error().text(),
            "invalid type: null, expected struct CodexSelectedModelConfig at line 1 column 1");
}

}  // namespace
}  // namespace mirevak::records

/*
 * Pins the JSON form of ProjectionMessage, a record of six required strings. Accepted texts are
 * read with read_ok and written again with to_compact, or compared with a record built in place;
 * refused ones are turned into their error text by text_error. The object and array forms must
 * lead to equal records.
 */
#include <gtest/gtest.h>

#include "read_helpers.h"
#include "records/chat_message.h"

namespace mirevak::records {
namespace {

using record_test::read_ok;
using record_test::text_error;

TEST(ProjectionMessage, CompactTextRoundTripsByteForByte) {
  const std::string texts[] = {
      R"({"id":"m1","conversationId":"c1","role":"user","content":"","metadataJson":"{}","createdAt":"2025-01-02T03:04:05.678Z"})",
      // Only the quotation mark, the reverse solidus and control characters are escaped.
      R"({"id":"m2","conversationId":"c1","role":"tool","content":"a\"b\\c\n\t\u0001é/<>","metadataJson":"{\"k\":[1]}","createdAt":"2025-01-02T03:04:05+00:00"})",
  };
  // Byte equality holds only because the texts are compact and list their keys in the order the
  // writer uses.
  for (const auto& text : texts) {
    auto m = read_ok<ProjectionMessage>(text);
    EXPECT_EQ(to_compact(m), text);
  }
  // `metadataJson` is a string that happens to hold JSON: reading removes one level of escaping
  // and leaves the inner text unparsed.
  EXPECT_EQ(read_ok<ProjectionMessage>(texts[1]).metadataJson, R"({"k":[1]})");
}

TEST(ProjectionMessage, Refusals) {
  struct Case {
    std::string text, expected;
  };
  // Missing members are noticed at the closing brace, and the first in field order is named: the
  // fourth case lacks both `role` and `createdAt` but reports `role`. Key names are
  // case-sensitive, so `ConversationId` counts as an unknown key and is skipped. A duplicate stops
  // the read at once, before the missing members matter.
  const Case cases[] = {
      {R"({"id":"m","conversationId":"c","role":"r","content":"","createdAt":"t"})",
       "missing field `metadataJson` at line 1 column 71"},
      {R"({"id":"m","conversationId":"c","role":"r","content":"","metadataJson":{},"createdAt":"t"})",
       "invalid type: map, expected a string at line 1 column 71"},
      {R"({"id":"m","conversationId":"c","role":"r","content":"","metadataJson":null,"createdAt":"t"})",
       "invalid type: null, expected a string at line 1 column 71"},
      {R"({"id":"m","conversationId":"c","content":"","metadataJson":"{}"})",
       "missing field `role` at line 1 column 64"},
      {R"({"id":"m","ConversationId":"c","role":"r","content":"","metadataJson":"{}","createdAt":"t"})",
       "missing field `conversationId` at line 1 column 91"},
      {R"({"id":"m","role":"r","role":"r"})", "duplicate field `role` at line 1 column 27"},
      {R"(["m","c","r","","{}"])",
       "invalid length 5, expected struct ProjectionMessage with 6 elements at line 1 column 21"},
      {R"(["m","c","r","","{}","t","x"])", "trailing characters at line 1 column 26"},
      {"true", "invalid type: boolean `true`, expected struct ProjectionMessage at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<ProjectionMessage>(c.text), c.expected) << c.text;
}

TEST(ProjectionMessage, ExtraKeysArraysAndLists) {
  // The unknown `x` comes first and nests an array and an object, so the reader must step over the
  // whole value before it finds `id`.
  auto m = read_ok<ProjectionMessage>(
      R"({"x":[1,[2,{"y":null}]],"id":"m","conversationId":"c","role":"r","content":"","metadataJson":"{}","createdAt":"t"})");
  EXPECT_EQ(m, (ProjectionMessage{"m", "c", "r", "", "{}", "t"}));
  EXPECT_EQ(read_ok<ProjectionMessage>(R"(["m","c","r","","{}","t"])"), m);

  // A vector of records reads and writes as a plain JSON array, with no special case for an empty
  // one.
  auto none = read_ok<std::vector<ProjectionMessage>>("[]");
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(to_compact(none), "[]");
}

}  // namespace
}  // namespace mirevak::records

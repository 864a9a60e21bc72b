/*
 * Checks that LeaseMetadata takes just a required string `owner` from JSON text and ignores other
 * keys, whatever their values. Each text becomes "ok" or a full error through text_error, and one
 * read also confirms the owner's value.
 */
#include <gtest/gtest.h>

#include "read_helpers.h"
#include "records/lease.h"

namespace mirevak::records {
namespace {

using record_test::text_error;

TEST(LeaseMetadata, ReadsOwnerOnly) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {R"({"owner":"turn-1-2-ab","pid":5,"acquiredAt":{"ms":1}})", "ok"},
      {R"(["turn-1"])", "ok"},
      {R"({"owner":5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
      {R"({"owner":null})", "invalid type: null, expected a string at line 1 column 10"},
      {R"({"pid":5})", "missing field `owner` at line 1 column 9"},
      {R"({"owner":"a","owner":"a"})", "duplicate field `owner` at line 1 column 20"},
      {"[]", "invalid length 0, expected struct LeaseMetadata with 1 element at line 1 column 2"},
      {"\"turn-1\"", "invalid type: string \"turn-1\", expected struct LeaseMetadata at line 1 column 1"},
      {"{\"owner\":\"a\"}\n\t x", "trailing characters at line 2 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<LeaseMetadata>(c.text), c.expected) << c.text;
  EXPECT_EQ(from_text<LeaseMetadata>(R"({"owner":"turn-1-2-ab","pid":5})")->owner, "turn-1-2-ab");
  EXPECT_FALSE(from_text<LeaseMetadata>("\xEF\xBB\xBF{\"owner\":\"a\"}"));
}

}  // namespace
}  // namespace mirevak::records

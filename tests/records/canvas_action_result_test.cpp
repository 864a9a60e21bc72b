/*
 * Fixes the JSON contract of RedrawCanvasActionResult: which members may be missing on reading,
 * and that writing puts every member back in a set order. Good texts are read and then written
 * again or inspected, while bad ones pass through text_outcome and are compared with the exact
 * error. Only `ok` and `action` are needed; the others fall back to empty lists, null or zero.
 */
#include "records/canvas_action_result.h"

#include <gtest/gtest.h>

#include "records/read_outcome.h"

namespace mirevak::records {
namespace {

using testing::text_outcome;

TEST(CanvasActionResult, SmallestResultWrittenWhole) {
  // Blank space around the object is accepted, and `action` may come before `ok`; the written form
  // restores the fixed order.
  auto minimal = from_text<RedrawCanvasActionResult>(" \n{\"action\":\"replace\",\"ok\":true}\n").value();
  EXPECT_EQ(to_compact(minimal),
            R"({"ok":true,"action":"replace","changedFiles":[],"assetPaths":[],"messageForAi":null,"errors":[],)"
            R"("startedAt":null,"completedAt":null,"scannedFiles":0,"updatedFiles":0,"replacementCount":0})");

  // 18446744073709551615 is the largest u64, so a detour through a signed or floating type would
  // change the text. The empty `messageForAi` must come back as "" and not turn into null.
  const std::string full =
      R"({"ok":false,"action":"a","changedFiles":["x.md"],"assetPaths":["i.png"],"messageForAi":"",)"
      R"("errors":["坏了"],"startedAt":"s","completedAt":null,"scannedFiles":18446744073709551615,)"
      R"("updatedFiles":1,"replacementCount":2})";
  EXPECT_EQ(to_compact(from_text<RedrawCanvasActionResult>(full).value()), full);

  // The array form may stop anywhere after `action`.
  auto two = from_text<RedrawCanvasActionResult>(R"([true,"a"])").value();
  EXPECT_EQ(two.action, "a");
  auto five = from_text<RedrawCanvasActionResult>(R"([true,"a",[],[],null])").value();
  EXPECT_FALSE(five.messageForAi);
}

TEST(CanvasActionResult, Refusals) {
  struct Case {
    std::string input, expected;
  };
  // Having a default does not make a member nullable: a missing `errors` gives [], a null one is
  // an error. Counters take no float, not even 3.0. The length error for `[true]` speaks of 11
  // elements although two are enough, and a twelfth element is reported as trailing characters at
  // its own column, 41.
  const Case cases[] = {
      {R"({"ok":true,"action":"a","errors":null})", "invalid type: null, expected a sequence at line 1 column 34"},
      {R"({"ok":true,"action":"a","scannedFiles":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 40"},
      {R"({"ok":true,"action":"a","scannedFiles":2.5})",
       "invalid type: floating point `2.5`, expected u64 at line 1 column 40"},
      {R"({"ok":true,"action":"a","scannedFiles":3.0})",
       "invalid type: floating point `3.0`, expected u64 at line 1 column 40"},
      {R"({"changedFiles":[]})", "missing field `ok` at line 1 column 19"},
      {R"({"ok":"true","action":"a"})", "invalid type: string \"true\", expected a boolean at line 1 column 7"},
      {R"({"ok":1,"action":"a"})", "invalid type: integer `1`, expected a boolean at line 1 column 7"},
      {R"({"ok":true,"action":"a","messageForAi":null,"messageForAi":"m"})",
       "duplicate field `messageForAi` at line 1 column 58"},
      {"[true]", "invalid length 1, expected struct RedrawCanvasActionResult with 11 elements at line 1 column 6"},
      {R"([true,"a",[],[],null,[],null,null,0,0,0,0])", "trailing characters at line 1 column 41"},
      {R"({"ok":true,"action":"a"} 1)", "trailing characters at line 1 column 26"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_outcome<RedrawCanvasActionResult>(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace mirevak::records

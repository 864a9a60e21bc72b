/*
 * Checks how a JSON result is read into a record and how that record becomes an answer with a file
 * attached. Reading leaves absent paths empty and gives absent lists no entries. The answer then
 * writes those keys out all the same, with the file last.
 */
#include "records/workspace_artifact_result.h"

#include <gtest/gtest.h>

#include "records/read_outcome.h"

namespace mirevak::records {
namespace {

using testing::text_outcome;

// Leaves out the optional paths and the lists. messageForAi is an unknown key, which is skipped
// and does not reach the answer. The text is 177 characters long, and columns expected below
// depend on that.
const std::string kSaved =
    R"({"ok":true,"status":"saved","artifactKind":"storyboard","workflow":"drama","episode":"e1",)"
    R"("outputPath":"o.md","storyboardPath":"s.md","unchanged":false,"messageForAi":"ignored"})";

TEST(WorkspaceArtifactResult, AnswerCarriesEveryKeyAndFile) {
  auto saved = from_text<WorkspaceArtifactScriptResult>(kSaved).value();
  EXPECT_FALSE(saved.tracePath || saved.invalidationPath);
  const std::string keys =
      R"("ok":true,"status":"saved","artifactKind":"storyboard","workflow":"drama","episode":"e1",)"
      R"("outputPath":"o.md","storyboardPath":"s.md","tracePath":null,"invalidationPath":null,"unchanged":false,)"
      R"("existingVideoPaths":[],"invalidatedArtifacts":[],"archivedPaths":[])";
  EXPECT_EQ(json::dump_compact(workspace_artifact_answer(saved, Json{{"path", "o.md"}})),
            "{" + keys + R"(,"file":{"path":"o.md"}})");
  // Without a file the key is still written, as null.
  EXPECT_EQ(json::dump_compact(workspace_artifact_answer(saved, nullptr)), "{" + keys + R"(,"file":null})");
}

TEST(WorkspaceArtifactResult, ReadRules) {
  struct Case {
    std::string input, expected;
  };
  // Cuts at the comma before unchanged, which takes messageForAi away too, and closes the object
  // at column 134.
  const std::string without_unchanged = kSaved.substr(0, kSaved.find(R"(,"unchanged")")) + "}";
  // Rows that append a key put a comma in place of the closing brace at column 177. The second ok
  // then covers columns 178 to 181, and the null list starts at 199. In array form ten values are
  // enough, because the last three places are lists that may be absent. A fourteenth value, at
  // column 64, is trailing.
  const Case cases[] = {
      {without_unchanged, "missing field `unchanged` at line 1 column 134"},
      {R"({"status":"saved"})", "missing field `ok` at line 1 column 18"},
      {kSaved.substr(0, kSaved.size() - 1) + R"(,"existingVideoPaths":null})",
       "invalid type: null, expected a sequence at line 1 column 199"},
      {kSaved.substr(0, kSaved.size() - 1) + R"(,"archivedPaths":[1]})",
       "invalid type: integer `1`, expected a string at line 1 column 195"},
      {kSaved.substr(0, kSaved.size() - 1) + R"(,"ok":false})", "duplicate field `ok` at line 1 column 181"},
      {"saving...\n" + kSaved, "expected value at line 1 column 1"},
      // Both paths take none before the array reaches `unchanged`.
      {R"([true,"saved","k","drama","e","o","s"])",
       "invalid length 9, expected struct WorkspaceArtifactScriptResult with 13 elements at line 1 column 38"},
      {R"([true,"saved","k","drama","e","o","s",null,null,false])", "ok"},
      {R"([true,"saved","k","drama","e","o","s",null,null,false,[],[],[],[]])",
       "trailing characters at line 1 column 64"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_outcome<WorkspaceArtifactScriptResult>(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace mirevak::records

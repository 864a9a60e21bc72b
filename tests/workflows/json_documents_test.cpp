/*
 * Checks the helpers that read, create and merge the JSON documents of a project. Creation must
 * not replace anything already at the path, and the member helpers edit a document in memory and
 * return whether it changed. The capabilities merge is then run against files on disk, where
 * current or unusable content has to keep its bytes. The last test fixes the wording shown when a
 * document exists but cannot be read.
 */
#include "workflows/json_documents.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files_within.h"
#include "base/fs.h"
#include "contracts/capabilities.h"
#include "support/json_keys.h"
#include "workflows/capabilities_merge.h"
#include "workflows/workflow_test_support.h"

namespace mirevak::workflows {
namespace {

namespace fs = std::filesystem;
using mirevak::test::keys_of;

using test::ProjectDir;

TEST_F(ProjectDir, WriteIfAbsentCreatesOnlyWhereNothingIs) {
  // The same vector is passed to the later calls, so its size staying at 1 shows that none of them
  // reported a creation.
  std::vector<std::string> created;
  const Json doc = {{"b", 1}, {"a", "二"}};
  ASSERT_TRUE(write_json_if_absent(root_, ".mirevak/deep/x.json", doc, created));
  EXPECT_EQ(created, (std::vector<std::string>{".mirevak/deep/x.json"}));
  // Members are written in insertion order, b before a, with non-ASCII text unescaped and a final
  // newline.
  EXPECT_EQ(get(".mirevak/deep/x.json"), "{\n  \"b\": 1,\n  \"a\": \"二\"\n}\n");

  // Whatever occupies the path counts as present: an empty file, broken JSON or even a directory.
  // The call still succeeds, and it does not try to repair the content.
  put("empty.json", "");
  put("bad.json", "{nope");
  fs::create_directories(root_ / "folder.json");
  for (const char* rel : {"empty.json", "bad.json", "folder.json", ".mirevak/deep/x.json"}) {
    ASSERT_TRUE(write_json_if_absent(root_, rel, Json::object(), created)) << rel;
  }
  EXPECT_EQ(created.size(), 1u);
  EXPECT_EQ(get("bad.json"), "{nope");
  // A path that climbs out of the project is an error, unlike an occupied one, and nothing may
  // appear beside root_.
  EXPECT_FALSE(write_json_if_absent(root_, "../outside.json", doc, created));
  EXPECT_FALSE(fs::exists(root_.parent_path() / "outside.json"));
}

TEST(JsonMembers, MergeOneLevelDeep) {
  Json doc = Json::parse(R"({"workflow":{"id":"drama-gen","title":"voz","skillPath":"s","extra":1},"n":1.0,"t":"x"})");
  const Json workflow = {{"id", "drama-gen"}, {"title", "voz"}, {"skillPath", "s"}};
  // The member extra is not in the merged value, yet it neither counts as a difference nor gets
  // removed.
  EXPECT_FALSE(merge_json_member(doc, "workflow", workflow));
  Json retitled = workflow;
  retitled["title"] = "ZO Rozav";
  EXPECT_TRUE(merge_json_member(doc, "workflow", retitled));
  EXPECT_EQ(keys_of(doc["workflow"]), (std::vector<std::string>{"id", "title", "skillPath", "extra"}));
  EXPECT_EQ(doc["workflow"]["title"], "ZO Rozav");
  // 1.0 and 1 are equal as numbers, but the merge tells their types apart: it stores the integer
  // and reports a change once.
  EXPECT_TRUE(merge_json_member(doc, "n", 1));
  EXPECT_TRUE(doc["n"].is_number_integer());
  EXPECT_FALSE(merge_json_member(doc, "n", 1));
  // A string cannot be merged with an object, so it is replaced whole. The member keeps its
  // position, as the key order below shows.
  EXPECT_TRUE(merge_json_member(doc, "t", workflow));
  EXPECT_EQ(doc["t"], workflow);
  EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"workflow", "n", "t"}));
}

TEST(JsonMembers, FillAddsOnlyWhatIsMissing) {
  Json doc = Json::parse(R"({"paths":{"a":"keep"},"nul":null,"text":"x"})");
  const Json paths = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
  EXPECT_TRUE(fill_missing_json_member(doc, "paths", paths));
  EXPECT_EQ(doc["paths"], (Json{{"a", "keep"}, {"b", "B"}, {"c", "C"}}));
  EXPECT_FALSE(fill_missing_json_member(doc, "paths", paths));
  // An explicit null counts as present and is not filled.
  EXPECT_FALSE(fill_missing_json_member(doc, "nul", "v"));
  EXPECT_TRUE(doc["nul"].is_null());
  // When the filler is an object and the existing value is a string, the string is replaced
  // instead of kept.
  EXPECT_TRUE(fill_missing_json_member(doc, "text", paths));
  EXPECT_EQ(doc["text"], paths);
}

TEST_F(ProjectDir, CapabilitiesMergeBringsTheDramaServicesUpToDate) {
  // No file: nothing is created.
  ASSERT_TRUE(merge_default_drama_capabilities(root_));
  EXPECT_FALSE(fs::exists(root_ / ".mirevak/capabilities.json"));

  // A fixed time makes updatedAt predictable, so the check below can show that the merge does not
  // touch it.
  Json base = contracts::capability_services(base::from_unix_nanos(0));
  base["services"]["handMade"] = {{"status", "mine"}};
  put(".mirevak/capabilities.json", document_text(base));
  ASSERT_TRUE(merge_default_drama_capabilities(root_));
  const Json merged = json::parse(get(".mirevak/capabilities.json")).value();
  EXPECT_EQ(merged["updatedAt"], base["updatedAt"]);
  // The entry handMade survives in its place, and the two generation services follow it.
  EXPECT_EQ(keys_of(merged["services"]),
            (std::vector<std::string>{"mirevakCloudAsr", "assetWhitelist", "creditBalanceCheck", "handMade",
                                      "characterReferenceVideoGeneration", "videoGeneration"}));
  const Json drama = contracts::default_capabilities(base::from_unix_nanos(0));
  EXPECT_EQ(merged["services"]["videoGeneration"], drama["services"]["videoGeneration"]);

  // Current content, however formatted, is not rewritten.
  put(".mirevak/capabilities.json", json::dump_compact(merged));
  ASSERT_TRUE(merge_default_drama_capabilities(root_));
  EXPECT_EQ(get(".mirevak/capabilities.json"), json::dump_compact(merged));

  // A leading BOM, an array, a services member that is no object and text that is not JSON are all
  // passed over with success and unchanged bytes.
  for (const std::string& untouched : {std::string("\xEF\xBB\xBF{}"), std::string("[1]"),
                                       std::string("{\"services\":\"x\"}"), std::string("not json")}) {
    put(".mirevak/capabilities.json", untouched);
    ASSERT_TRUE(merge_default_drama_capabilities(root_));
    EXPECT_EQ(get(".mirevak/capabilities.json"), untouched);
  }
  // Here services is a string too, which was passed over above, but the invalid byte turns the
  // outcome into an error: encoding is judged before shape.
  put(".mirevak/capabilities.json", "{\"services\":\"\xFF\"}");
  auto bad = merge_default_drama_capabilities(root_);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), ".mirevak/capabilities.json: 文件不是 UTF-8 文本");
}

// What the user reads of a document that is there but cannot be read: its
// place in the project and the reason in the projects' refusal words, never
// the absolute path.
TEST_F(ProjectDir, AnUnreadableDocumentIsNamedInTheProjectWithItsReason) {
  put(".mirevak/bad.json", "{\"a\":\"\xFF\"}");
  fs::create_directories(root_ / ".mirevak/folder.json");
  put(".mirevak/big.json", "");
  fs::resize_file(root_ / ".mirevak/big.json", base::kProjectDocumentLimit + 1);  // sparse: nothing is written
  put(".mirevak/locked.json", "{}");
  fs::permissions(root_ / ".mirevak/locked.json", fs::perms::none);
  // Root can read a file whatever its permission bits say, so the locked case could not fail under
  // that user and is skipped.
  const bool root_reads_all = ::geteuid() == 0;
  const struct {
    const char* relative;
    // Compared as a prefix. For folder.json only the place and the colon are fixed, leaving the
    // wording of the reason open.
    std::string shown;
  } cases[] = {
      {".mirevak/bad.json", ".mirevak/bad.json: 文件不是 UTF-8 文本"},
      {".mirevak/big.json", ".mirevak/big.json: 项目文档超过 32 MiB，无法读取"},
      {".mirevak/folder.json", ".mirevak/folder.json: "},
      {".mirevak/locked.json", ".mirevak/locked.json: Permission denied"},
  };
  for (const auto& c : cases) {
    if (root_reads_all && std::string(c.relative) == ".mirevak/locked.json") continue;
    auto read = read_project_document(root_, c.relative);
    ASSERT_FALSE(read) << c.relative;
    const std::string shown = read.error().display();
    EXPECT_TRUE(shown.starts_with(c.shown)) << shown;
    EXPECT_EQ(shown.find(root_.string()), std::string::npos) << shown;
  }
  // A missing document is a success holding an empty optional, so callers can tell absent from
  // unreadable.
  auto missing = read_project_document(root_, ".mirevak/none.json");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
}

}  // namespace
}  // namespace mirevak::workflows

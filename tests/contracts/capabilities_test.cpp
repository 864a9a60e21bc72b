/*
 * Checks the capability document in its base and drama forms, and the functions that supply parts
 * of a project manifest. Member order is part of what is tested, because the documents are
 * compared as written text as well as by value. The manifest part edits a document in place and
 * reports whether it changed anything, so running it again must leave the text untouched.
 */
#include "contracts/capabilities.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/json_keys.h"

#include "contracts/drama_script_contract.h"
#include "contracts/manifest_fragments.h"

namespace mirevak::contracts {
namespace {

using test::keys_of;

// The fraction .123456700 needs nine digits although it ends in zeros, as six would drop 700 ns.
const base::TimePoint kAt = base::from_unix_nanos(1'777'882'530'123'456'700);

TEST(Capabilities, BaseFormLayout) {
  const Json doc = capability_services(kAt);
  // The expected names are not in alphabetical order, so this holds only while the JSON type keeps
  // members in the order they were added.
  EXPECT_EQ(keys_of(doc),
            (std::vector<std::string>{"schemaVersion", "mode", "updatedAt", "services", "quietProductionMode"}));
  EXPECT_EQ(doc["updatedAt"], "2026-05-04T08:15:30.123456700+00:00");
  // A whole second has no fraction at all, not .000.
  EXPECT_EQ(capability_services(base::from_unix_nanos(1'777'882'530'000'000'000))["updatedAt"],
            "2026-05-04T08:15:30+00:00");
  EXPECT_EQ(keys_of(doc["services"]),
            (std::vector<std::string>{"mirevakCloudAsr", "assetWhitelist", "creditBalanceCheck", "seedanceGeneration",
                                      "characterReferenceVideoGeneration"}));
  EXPECT_EQ(keys_of(doc["services"]["creditBalanceCheck"])[2], "sourceOfTruth");
  const std::string text = json::dump_compact(doc);
  for (const char* piece : {
           "\"schemaVersion\":1,",
           R"("powershell":"node \"$env:MIREVAK_CORE_DIR\\scripts\\cli\\run-workflow.js\" --workflow video-subtitle )"
           R"(--video-file \"<local-source-mp4>\" --no-burn-subtitles --output-dir \".mirevak/runs\"")",
           R"("cmd":"node \"%MIREVAK_CORE_DIR%\\scripts\\cli\\account-balance.js\""})",
           R"("posix":"node \"$MIREVAK_CORE_DIR/scripts/cli/project-assets.js\" --action asset-create --file )"
           R"(\"<local-reference-file>\" --asset-type Image --task-code agent_sd2_volengine_asset_create")",
           "\"readsProjectVideoModel\":false,\"updatesProjectVideoModel\":false,",
           "\"requiresAssetRefsBeforeGeneration\":true}",
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
}

TEST(Capabilities, DramaFormSwapsTheVideoService) {
  const Json base = capability_services(kAt);
  const Json drama = default_capabilities(kAt);
  // seedanceGeneration is gone and videoGeneration is added at the end, not in its old place; the
  // other four keep their order.
  EXPECT_EQ(keys_of(drama["services"]),
            (std::vector<std::string>{"mirevakCloudAsr", "assetWhitelist", "creditBalanceCheck",
                                      "characterReferenceVideoGeneration", "videoGeneration"}));
  const auto whitelist = keys_of(drama["services"]["assetWhitelist"]);
  // Only the last two members are compared.
  EXPECT_EQ(std::vector<std::string>(whitelist.end() - 2, whitelist.end()),
            (std::vector<std::string>{"requiredWhen", "skipWhen"}));
  // The base form does contain this member, as the test above shows, so its absence is a real
  // difference between the two forms.
  EXPECT_EQ(json::dump_compact(drama).find("requiresAssetRefsBeforeGeneration"), std::string::npos);
  EXPECT_EQ(drama["services"]["videoGeneration"].size(), 12u);
  EXPECT_EQ(drama["services"]["videoGeneration"]["requires"].size(), 9u);
  for (const char* same : {"mirevakCloudAsr", "creditBalanceCheck", "characterReferenceVideoGeneration"})
    EXPECT_EQ(drama["services"][same], base["services"][same]) << same;
  EXPECT_EQ(drama["quietProductionMode"], base["quietProductionMode"]);
}

TEST(ManifestFragments, DramaScriptPartWritesOnlyWhatDiffers) {
  Json empty = Json::object();
  EXPECT_TRUE(drama_manifest_script_part(empty));
  EXPECT_EQ(keys_of(empty), (std::vector<std::string>{"projectType", "skillPaths", "scriptContract"}));
  // The first call has filled the object, so the second must find nothing to do and return false,
  // with the bytes unchanged.
  const std::string before = json::dump_compact(empty);
  EXPECT_FALSE(drama_manifest_script_part(empty));
  EXPECT_EQ(json::dump_compact(empty), before);

  // A contract with its members reordered counts as equal and stays as is.
  Json reordered = Json::object();
  // A foreign member placed first shows that unknown members and existing positions survive:
  // projectType is corrected where it stands, and the missing scriptContract would otherwise go
  // last.
  reordered["a"] = 1;
  reordered["skillPaths"] = Json::array({"drama-gen/SKILL.md"});
  reordered["projectType"] = "redraw";
  Json contract = project_drama_script_contract();
  Json shuffled = Json::object();
  // These four are all the members of the contract; leaving one out would make it differ in
  // content, not just in order.
  for (const char* k : {"scripts", "fallbackPolicy", "workflowSkillPath", "id"}) shuffled[k] = contract[k];
  reordered["scriptContract"] = shuffled;
  // True because of projectType alone; skillPaths and the contract already match by value.
  EXPECT_TRUE(drama_manifest_script_part(reordered));
  EXPECT_EQ(keys_of(reordered), (std::vector<std::string>{"a", "skillPaths", "projectType", "scriptContract"}));
  EXPECT_EQ(reordered["projectType"], "drama-gen");
  // A rewritten contract would start with id, so this shows that the shuffled one was kept.
  EXPECT_EQ(keys_of(reordered["scriptContract"])[0], "scripts");

  // By now "empty" holds a complete manifest part, so the copy is wrong in this one member only: a
  // bare string where an array belongs.
  Json wrong_paths = empty;
  wrong_paths["skillPaths"] = "drama-gen/SKILL.md";
  EXPECT_TRUE(drama_manifest_script_part(wrong_paths));
  EXPECT_EQ(wrong_paths["skillPaths"], Json::array({"drama-gen/SKILL.md"}));
}

TEST(ManifestFragments, RedrawCompatibilityFolders) {
  EXPECT_EQ(redraw_compatibility_folders(),
            Json::array({"源视频", "分析过程", "分析结果", "转绘后内容", "原片", "原片分析", "转绘方案", "结果"}));
}

}  // namespace
}  // namespace mirevak::contracts

/*
 * Pins the JSON document built by redraw_script_contract(): its member order, object sizes, value
 * kinds, selected texts and table of wrapper scripts. The first test builds fresh documents to
 * show that they are equal and independent; the others read one shared const document through
 * doc(), so they can run in any order. Expected values are mostly literals, so an edit to the
 * contract usually needs a matching edit here. Size checks catch added or dropped members, and the
 * key lists also catch reordering.
 */
#include "contracts/redraw_script_contract.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/json_keys.h"

namespace mirevak::contracts {
namespace {

using test::keys_of;

// Builds the document on the first call and keeps it until the program ends, so references and
// pointers into it stay valid across a whole test.
const Json& doc() {
  static const Json d = redraw_script_contract();
  return d;
}

// The change to one copy has to come before the last build: if the function handed out shared
// state, that build would show "changed" instead of the constant.
TEST(RedrawScriptContract, BuildsAreIdenticalAndIndependentCopies) {
  Json a = redraw_script_contract();
  Json b = redraw_script_contract();
  // Compares serialized text, so a difference in member order or number format between two builds
  // fails as well.
  EXPECT_EQ(json::dump_compact(a), json::dump_compact(b));
  a["id"] = "changed";
  EXPECT_EQ(redraw_script_contract()["id"], kRedrawScriptContractId);
}

// The vectors are compared element by element, so a member that is added, removed or moved fails
// here.
TEST(RedrawScriptContract, TopLevelMembersInOrder) {
  EXPECT_EQ(keys_of(doc()),
            (std::vector<std::string>{"id", "workflowSkillPath", "userFacingDryRunLabel", "sourceAnalysisPolicy",
                                      "generationProgressPolicy", "jsonRecoveryPolicy", "targetStoryboardPolicy",
                                      "videoResolutionPolicy", "videoModelPolicy", "fallbackPolicy", "scripts",
                                      "deliverySpecPolicy", "targetAssetImageSourcePolicy", "executionPolicyAuthority",
                                      "targetAssetAttachmentTypePolicy"}));
  // The version is spelled out rather than taken from kRedrawScriptContractId, so changing the
  // constant alone fails this line.
  EXPECT_EQ(doc()["id"], "redraw-script-contract/v29");
  EXPECT_EQ(doc()["workflowSkillPath"], "redraw/SKILL.md");
  EXPECT_EQ(doc()["userFacingDryRunLabel"], "流程测试");
}

// Member counts of every policy object, with the last members where the
// order carries meaning (the members appended after the base document).
TEST(RedrawScriptContract, PolicyObjectsHaveTheirMembers) {
  const Json& tsp = doc()["targetStoryboardPolicy"];
  // Pairs each object with its expected member count. The pointers avoid copying the objects and
  // refer into the document held by doc().
  const std::vector<std::pair<const Json*, std::size_t>> sizes = {
      {&doc()["sourceAnalysisPolicy"], 5},
      {&doc()["sourceAnalysisPolicy"]["requiredStyleConfirmation"], 7},
      {&doc()["generationProgressPolicy"], 4},
      {&doc()["jsonRecoveryPolicy"], 4},
      {&tsp, 8},
      {&tsp["sourceComparisonPolicy"], 41},
      {&tsp["dialogueIntegrityPolicy"], 8},
      {&tsp["durationDifferenceReference"], 1},
      {&tsp["durationComparisonTable"], 8},
      {&tsp["targetSubtitlePolicy"], 15},
      {&doc()["videoResolutionPolicy"], 5},
      {&doc()["videoResolutionPolicy"]["resolutions"], 4},
      {&doc()["videoModelPolicy"], 20},
      {&doc()["videoModelPolicy"]["groupingModelRecord"], 5},
      {&doc()["videoModelPolicy"]["minimaxH3Cheap"], 6},
      {&doc()["videoModelPolicy"]["supplementVideo"], 6},
      {&doc()["videoModelPolicy"]["characterReferenceVideo"], 4},
      {&doc()["deliverySpecPolicy"], 6},
      {&doc()["targetAssetImageSourcePolicy"], 15},
      {&doc()["executionPolicyAuthority"], 8},
      {&doc()["targetAssetAttachmentTypePolicy"], 6},
  };
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // Checked before the size because an array also has a size and could match the count by
    // chance. The index streamed on failure is the row in the table above, counted from 0.
    ASSERT_TRUE(sizes[i].first->is_object()) << i;
    EXPECT_EQ(sizes[i].first->size(), sizes[i].second) << i;
  }
  EXPECT_EQ(keys_of(tsp),
            (std::vector<std::string>{"defaultEpisodeSelection", "episodeInputIsolation", "sourceComparisonPolicy",
                                      "dialogueIntegrityPolicy", "durationDifferenceReference",
                                      "durationMismatchAction", "durationComparisonTable", "targetSubtitlePolicy"}));
  // Returns the last four keys in document order and needs an object with at least four, since
  // k.end() - 4 would otherwise point before the start. With 41 members it returns those at
  // indexes 37 to 40, with 8 those at 4 to 7.
  auto tail = [](const Json& o) {
    auto k = keys_of(o);
    return std::vector<std::string>(k.end() - 4, k.end());
  };
  EXPECT_EQ(tail(tsp["sourceComparisonPolicy"]),
            (std::vector<std::string>{"blockDownstreamWhilePending", "confirmationCheckpoint", "manualBehavior",
                                      "delegatedBehavior"}));
  EXPECT_EQ(tail(tsp["durationComparisonTable"]),
            (std::vector<std::string>{"differenceAloneBlocks", "confirmationCheckpoint", "manualBehavior",
                                      "delegatedBehavior"}));
  // Both objects end in the same four member names but carry different values for this one, so the
  // key lists above would not notice if the two were swapped.
  EXPECT_EQ(tsp["sourceComparisonPolicy"]["manualBehavior"], "require-explicit-user-decision");
  EXPECT_EQ(tsp["durationComparisonTable"]["manualBehavior"], "ask-once-for-overall-confirmation");
  EXPECT_EQ(keys_of(doc()["videoResolutionPolicy"]["resolutions"]),
            (std::vector<std::string>{"16:9", "9:16", "4:3", "3:4"}));
}

// Integers stay integers, the one number stays a float, flags are booleans
// and the characters that are easy to lose survive.
TEST(RedrawScriptContract, ValuesKeepTheirKindsAndCharacters) {
  const Json& tsp = doc()["targetStoryboardPolicy"];
  // Number formats are checked in the serialized text because a comparison of values could treat
  // 10 and 10.0 as equal.
  const std::string text = json::dump_compact(doc());
  // The trailing comma is part of the check: 10.0 or 100 would not match, and neither would the
  // member if it became the last of its object.
  EXPECT_NE(text.find("\"concurrencyLimitPerPhase\":10,"), std::string::npos);
  EXPECT_NE(text.find("\"episodeConcurrencyLimit\":50,"), std::string::npos);
  EXPECT_NE(text.find("\"reportVersion\":7,"), std::string::npos);
  // The closing brace right after 0.2 shows that the object holds nothing else and that the
  // fraction is written without extra digits.
  EXPECT_NE(text.find("\"durationDifferenceReference\":{\"relative\":0.2}"), std::string::npos);
  // One search covers the member order, the integer form of both sides and the unescaped Chinese
  // text. The name repeats the sides as width_height, here 1280_720.
  EXPECT_NE(text.find("\"16:9\":{\"width\":1280,\"height\":720,\"description\":\"横屏16:9\",\"name\":\"1280_720\"}"),
            std::string::npos);
  EXPECT_TRUE(tsp["durationDifferenceReference"]["relative"].is_number_float());
  EXPECT_TRUE(doc()["videoModelPolicy"]["minimaxH3Cheap"]["maxConcurrency"].is_number_integer());
  EXPECT_TRUE(doc()["sourceAnalysisPolicy"]["requiredStyleConfirmation"]["confirmed"].is_boolean());
  EXPECT_EQ(doc()["videoModelPolicy"]["groupingModelRecord"]["legacyValue"], "非 minimax-h3-2k-cheap");
  EXPECT_EQ(doc()["videoModelPolicy"]["minimaxH3Cheap"]["ignoreNarratorInstruction"], "无");
  EXPECT_EQ(doc()["targetAssetAttachmentTypePolicy"]["characterSubtypeQuestion"], "这是角色主图还是角色三视图？");
  // Index 3 is the fourth column; its full-width brackets must survive unchanged.
  EXPECT_EQ(tsp["durationComparisonTable"]["columns"][3], "差值（目标-原片）");
  // The same list is stored under two policies, so an edit to one has to be made to the other.
  EXPECT_EQ(tsp["sourceComparisonPolicy"]["forbiddenVoiceoverAnnotations"],
            tsp["dialogueIntegrityPolicy"]["forbiddenVoiceoverAnnotations"]);
  // Ratio, model and delivery are confirmed by one action of the workflow
  // stage, and the registered workflow wrapper offers it.
  const std::string action = doc()["deliverySpecPolicy"]["confirmationAction"];
  EXPECT_EQ(doc()["videoResolutionPolicy"]["confirmationAction"], action);
  EXPECT_EQ(doc()["videoModelPolicy"]["setAction"], action);
  constexpr std::string_view kStage = "workflow ";
  // Stops the test here if the prefix is absent, because the substr below drops the first 9
  // characters on the assumption that they are "workflow " and throws if the action is shorter.
  ASSERT_TRUE(action.starts_with(kStage));
  // Stays empty when no script has the wanted id; the search below then fails rather than passing
  // unnoticed.
  std::string workflow_usage;
  for (const Json& script : doc()["scripts"]) {
    if (script["id"] == "prepare-redraw-workflow") workflow_usage = script["usage"];
  }
  // The added signs require the action to be the last choice in a list written <a|b|c>. An action
  // "workflow c" is searched for as "|c>", so appending another choice after it fails this check.
  EXPECT_NE(workflow_usage.find("|" + action.substr(kStage.size()) + ">"), std::string::npos) << workflow_usage;
  // The braces build a JSON array of six strings, so their order counts too.
  EXPECT_EQ(doc()["sourceAnalysisPolicy"]["requiredStyleConfirmation"]["appliesTo"],
            (Json{"analyze", "retry", "asr", "video", "source-shot", "extract-assets"}));
  // Fragments the long fallback text must still contain; its other wording can change freely.
  for (const char* needle : {"needs_agent_merge", "candidatePayloadPath", "needs_agent_dialogue_correction",
                             "needs_agent_grouping_candidate", "sd2.5-720p-cheap", "4-30 second", "node -e"}) {
    EXPECT_NE(doc()["fallbackPolicy"].get<std::string>().find(needle), std::string::npos) << needle;
  }
  // No member anywhere is null and no string is empty.
  std::function<void(const Json&)> walk = [&](const Json& v) {
    // Runs on containers as well as on plain values. An empty array or object passes, since only
    // null and the empty string are rejected.
    EXPECT_FALSE(v.is_null());
    if (v.is_string()) {
      EXPECT_FALSE(v.get<std::string>().empty());
    }
    if (v.is_structured()) {
      // Iterating over an object yields its values, so member names are not checked for emptiness.
      for (const auto& child : v) walk(child);
    }
  };
  walk(doc());
}

// The registry of wrapper scripts: ids and policies in the table's order.
TEST(RedrawScriptContract, ScriptsRegistry) {
  // Each row holds an id and its policy, and the row number is the script's index in the document.
  // A script inserted in the middle also shifts the fixed indexes used at the end of this test.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"prepare-redraw-workflow", "required-for-redraw-execution-mode"},
      {"prepare-redraw-source", "required-for-redraw-source-stage"},
      {"batch-redraw-source-tasks", "internal-batch-called-by-prepare-redraw-source"},
      {"merge-redraw-source-analysis", "internal-called-by-prepare-redraw-source"},
      {"transcribe-redraw-audio", "registered-single-task"},
      {"analyze-redraw-video", "registered-single-task"},
      {"generate-redraw-source-shots", "registered-single-task"},
      {"correct-redraw-source-dialogue", "internal-called-by-prepare-redraw-source"},
      {"generate-redraw-style-prompt", "internal-called-by-prepare-redraw-source"},
      {"extract-redraw-source-characters", "registered-single-task"},
      {"extract-redraw-source-scenes", "registered-single-task"},
      {"extract-redraw-source-props", "registered-single-task"},
      {"generate-redraw-target-characters", "registered-single-task"},
      {"generate-redraw-target-scenes", "registered-single-task"},
      {"generate-redraw-target-props", "registered-single-task"},
      {"generate-redraw-target-storyboard", "registered-single-task"},
      {"generate-redraw-wardrobe", "registered-single-task"},
      {"prepare-redraw-target-assets", "required-for-redraw-target-assets-stage"},
      {"build-character-main-image-prompts", "registered-internal-library-not-cli"},
      {"build-asset-image-prompts", "registered-internal-asset-tool"},
      {"batch-generate-asset-images", "registered-internal-asset-tool"},
      {"generate-asset-image", "registered-internal-asset-tool"},
      {"continue-character-production-assets", "registered-internal-asset-tool"},
      {"analyze-character-voice-plan", "required-redraw-character-voice-confirmation-gate"},
      {"generate-character-voices", "required-for-new-generated-character-voice-audio"},
      {"generate-character-reference-videos", "registered-redraw-adapter"},
      {"synthesize-character-voice-reference-video", "registered-local-redraw-voice-tool"},
      {"repair-json-artifact", "required-redraw-model-json-recovery-gate"},
      {"validate-prompt-json-contracts", "registered-internal-validation-tool"},
      {"write-prompt-owned-json", "registered-internal-json-writer"},
      {"prepare-redraw-target-storyboards", "required-for-redraw-target-storyboard-stage"},
      {"process-new-assets", "registered-internal-storyboard-tool"},
      {"merge-target-assets", "registered-internal-target-asset-mutation-tool"},
      {"redraw", "compatibility-only"},
      {"redraw-canvas-action", "required-for-redraw-canvas-state-mutations"},
      {"redraw-paths", "registered-internal-library-not-cli"},
      {"save-artifact", "required-for-manual-canonical-storyboard-target-asset-definition-or-grouping-edits"},
      {"generate-storyboard-groups", "required-for-storyboard-grouping"},
      {"build-video-group-prompts", "required-before-group-video-generation"},
      {"generate-group-storyboard", "required-for-group-storyboard-generation"},
      {"generate-video-groups", "required-for-group-video-submission"},
      {"generate-supplement-shot", "registered-project-task-wrapper; never-trigger-through-synthetic-chat"},
      {"assemble-episode", "required-for-all-episode-assembly; prohibit-direct-ffmpeg-and-ad-hoc-concat"},
      {"diagnose-redraw-task",
       "registered-read-only-failure-diagnostic; internal-task-identifiers-must-not-be-shown-to-user"},
  };
  const Json& scripts = doc()["scripts"];
  ASSERT_TRUE(scripts.is_array());
  // Must stop the test on a mismatch, because the loop indexes the scripts by the length of the
  // expected table.
  ASSERT_EQ(scripts.size(), expected.size());
  std::set<std::string> paths;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Json& entry = scripts[i];
    EXPECT_EQ(keys_of(entry), (std::vector<std::string>{"id", "path", "usage", "purpose", "policy"})) << i;
    EXPECT_EQ(entry["id"], expected[i].first) << i;
    EXPECT_EQ(entry["policy"], expected[i].second) << i;
    const std::string path = entry["path"];
    paths.insert(path);
    const std::string id = expected[i].first;
    // The one script that lives outside the redraw folder and ends in .js. The other paths follow
    // from the id: "redraw-paths" gives "redraw/scripts/redraw-paths.mjs".
    if (id == "save-artifact") {
      EXPECT_EQ(path, "mirevak-core/scripts/cli/save-artifact.js");
    } else {
      EXPECT_EQ(path, "redraw/scripts/" + id + ".mjs") << i;
    }
    for (const char* member : {"usage", "purpose"}) {
      EXPECT_FALSE(entry[member].get<std::string>().empty()) << i << member;
    }
  }
  // The set drops duplicates, so equal sizes mean that no two scripts share a path.
  EXPECT_EQ(paths.size(), expected.size());
  // Usage lines are literal: placeholders, variables and backslashes stay.
  EXPECT_EQ(scripts[0]["usage"].get<std::string>().rfind(
                "PowerShell: $script = Join-Path $env:MIREVAK_AGENT_SKILLS_DIR "
                "'redraw\\scripts\\prepare-redraw-workflow.mjs'; node $script <policy-set|",
                0),
            0u);
  // Index 9 is extract-redraw-source-characters, whose usage is a plain note instead of a command
  // line.
  EXPECT_EQ(scripts[9]["usage"], "registered single task");
  EXPECT_EQ(scripts[41]["usage"], "internal: project_start_supplement_task and project_wait_supplement_task only");
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // usage starts with this text.
  EXPECT_EQ(scripts[36]["usage"].get<std::string>().rfind("node $MIREVAK_CORE_DIR/scripts/cli/save-artifact.js ", 0),
            0u);
}

}  // namespace
}  // namespace mirevak::contracts

/*
 * Tests the list of registered drama scripts in two forms, one for the project manifest and a
 * shorter one for the agent context. The second is checked mostly against the first, so that rows
 * without a deliberate change stay identical. The last test covers the function that replaces
 * repository paths in usage lines with environment variables. It edits JSON in place, has to leave
 * shapes it does not know alone, and must give the same result when run twice.
 */
#include "contracts/drama_script_contract.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/json_keys.h"

namespace mirevak::contracts {
namespace {

using test::keys_of;

// Finds a script by id with a linear search and returns nullptr when there is none. The pointer
// leads into the given contract, so that document must outlive it; the tests keep theirs in local
// variables for this reason.
const Json* row(const Json& contract, std::string_view id) {
  for (const Json& r : contract["scripts"])
    if (r["id"] == id) return &r;
  return nullptr;
}

TEST(DramaScriptContract, ManifestFormRowsAndMembers) {
  const Json doc = project_drama_script_contract();
  // Two calls must give the same text, member order included.
  EXPECT_EQ(json::dump_compact(doc), json::dump_compact(project_drama_script_contract()));
  EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"id", "workflowSkillPath", "fallbackPolicy", "scripts"}));
  EXPECT_EQ(doc["id"], kDramaScriptContractId);
  EXPECT_EQ(doc["workflowSkillPath"], "drama-gen/SKILL.md");
  EXPECT_EQ(doc["fallbackPolicy"].get<std::string>().rfind("Use these registered drama-gen wrapper scripts", 0), 0u);
  const Json& scripts = doc["scripts"];
  // Stops here on a wrong count, before front and back are read.
  ASSERT_EQ(scripts.size(), 26u);
  EXPECT_EQ(scripts.front()["id"], "drama-canvas-action");
  EXPECT_EQ(scripts.back()["id"], "assemble-episode");
  // Scripts with a forbid list and its number of entries.
  const std::vector<std::pair<std::string, std::size_t>> forbids = {{"refresh-visual-style-gallery", 3},
                                                                    {"set-visual-style", 3},
                                                                    {"repair-json-artifact", 3},
                                                                    {"process-new-assets", 3},
                                                                    {"generate-video-groups", 5}};
  std::size_t with_forbid = 0;
  for (const Json& r : scripts) {
    const std::string id = r["id"];
    // The expected order of members in a row; forbid is optional and comes last.
    std::vector<std::string> expected_keys{"id", "path", "usage", "purpose", "policy"};
    if (r.contains("forbid")) {
      expected_keys.push_back("forbid");
      ++with_forbid;
    }
    EXPECT_EQ(keys_of(r), expected_keys) << id;
    // No usage line may still hold the unrewritten form, which works only from a certain working
    // directory.
    EXPECT_EQ(r["usage"].get<std::string>().find("node agent-skills/"), std::string::npos) << id;
    // This is the one script that lives in the core folder and ends in .js; the path of every
    // other row follows from its id.
    if (id == "save-artifact") {
      EXPECT_EQ(r["path"], "mirevak-core/scripts/cli/save-artifact.js");
    } else {
      EXPECT_EQ(r["path"], "drama-gen/scripts/" + id + ".mjs");
    }
  }
  // Together with the loop below, this shows that the listed scripts are the only ones with a
  // forbid list: the loop finds each of them, and the equal count leaves no room for another.
  EXPECT_EQ(with_forbid, forbids.size());
  for (const auto& [id, count] : forbids) {
    // row may return nullptr, so this has to stop the test before the dereference.
    ASSERT_NE(row(doc, id), nullptr) << id;
    EXPECT_EQ((*row(doc, id))["forbid"].size(), count) << id;
  }
  EXPECT_EQ((*row(doc, "prepare-script-parts"))["usage"],
            "node $MIREVAK_AGENT_SKILLS_DIR/drama-gen/scripts/prepare-script-parts.mjs --project-root <project> "
            "--source-file <file>");
  // Usage need not be a command line; text without a script path passes through the rewrite
  // unchanged.
  EXPECT_EQ((*row(doc, "generate-supplement-shot"))["usage"],
            "internal: project_start_supplement_task and project_wait_supplement_task only");
  EXPECT_EQ((*row(doc, "generate-supplement-shot"))["policy"],
            "registered-project-task-wrapper; never-trigger-through-synthetic-chat");
  EXPECT_EQ((*row(doc, "generate-narrator-voice"))["policy"].get<std::string>().find("; "), std::string::npos);
  // Only usage lines are rewritten: paths in forbid entries stay.
  EXPECT_NE((*row(doc, "generate-video-groups"))["forbid"][0].get<std::string>().find(
                "mirevak-core/scripts/cli/video-generate.js"),
            std::string::npos);
}

TEST(DramaScriptContract, AgentContextFormDropsAndRewordsRows) {
  const Json doc = drama_script_contract();
  const Json manifest = project_drama_script_contract();
  const Json& scripts = doc["scripts"];
  // The manifest's 26 rows less the four named below. Two of those were the first and last rows,
  // which is why the ends differ here.
  ASSERT_EQ(scripts.size(), 22u);
  EXPECT_EQ(scripts.front()["id"], "prepare-script-parts");
  EXPECT_EQ(scripts.back()["id"], "generate-video-groups");
  for (const char* gone : {"drama-canvas-action", "save-artifact", "generate-supplement-shot", "assemble-episode"})
    EXPECT_EQ(row(doc, gone), nullptr) << gone;
  // A reference into doc, valid as long as doc is.
  const Json& bind = *row(doc, "bind-narrator-voice");
  EXPECT_EQ(bind["usage"],
            "node $MIREVAK_AGENT_SKILLS_DIR/drama-gen/scripts/bind-narrator-voice.mjs --project-root <project> "
            "--audio <wav-or-mp3>");
  EXPECT_EQ(bind["policy"], "commentary-mode-only;no-narrator-images");
  EXPECT_EQ(keys_of(bind), (std::vector<std::string>{"id", "path", "usage", "purpose", "policy"}));
  EXPECT_EQ((*row(doc, "generate-character-voices"))["purpose"],
            "Generate about four seconds of voice audio for confirmed generatedAudioCharacters with durable taskNo "
            "recovery and character_voice_mapping.json updates.");
  // The forbid list is carried over whole from the manifest form.
  EXPECT_EQ((*row(doc, "generate-video-groups"))["forbid"], (*row(manifest, "generate-video-groups"))["forbid"]);
  // Rows without changes are the manifest's rows exactly.
  EXPECT_EQ(*row(doc, "set-visual-style"), *row(manifest, "set-visual-style"));
  // The row differs while its usage, checked next, is the same, so the change lies in another
  // member.
  EXPECT_EQ(*row(doc, "generate-storyboard-groups") == *row(manifest, "generate-storyboard-groups"), false);
  EXPECT_EQ((*row(doc, "generate-storyboard-groups"))["usage"],
            (*row(manifest, "generate-storyboard-groups"))["usage"]);
}

// Runs the rewrite on small documents that show where it looks and what it skips.
TEST(DramaScriptContract, UsageRewriteShapes) {
  struct Case {
    const char* name;
    Json input;
    Json expected;
  };
  // Two paths in one usage line, so a rewrite that stops after the first match fails.
  const Json row_in = {{"id", "x"},
                       {"usage", "node agent-skills/drama-gen/a.mjs && node agent-skills/drama-gen/b.mjs"}};
  const Json row_out = {{"id", "x"},
                        {"usage",
                         "node $MIREVAK_AGENT_SKILLS_DIR/drama-gen/a.mjs && node $MIREVAK_AGENT_SKILLS_DIR/drama-gen/"
                         "b.mjs"}};
  // A scripts member decides where to look: if it is there but not an array, scriptContract is
  // left alone. Rows that are not objects, or whose usage is missing or not a string, are skipped
  // without stopping the others. Only a path right after "node " is replaced, so in the core
  // folder case the second path stays. A top-level array or null is left as it is.
  const std::vector<Case> cases = {
      {"contract, both occurrences", {{"scripts", {row_in}}}, {{"scripts", {row_out}}}},
      {"manifest holding the contract",
       {{"projectType", "drama-gen"}, {"scriptContract", {{"scripts", {row_in}}}}},
       {{"projectType", "drama-gen"}, {"scriptContract", {{"scripts", {row_out}}}}}},
      {"scripts not an array wins over scriptContract",
       {{"scripts", "none"}, {"scriptContract", {{"scripts", {row_in}}}}},
       {{"scripts", "none"}, {"scriptContract", {{"scripts", {row_in}}}}}},
      {"odd rows left, others rewritten",
       {{"scripts", {1, {{"id", "y"}}, {{"usage", 3}}, row_in}}},
       {{"scripts", {1, {{"id", "y"}}, {{"usage", 3}}, row_out}}}},
      {"core folder, no leading node",
       {{"scripts", {{{"usage", "node agent-skills/mirevak-core/x.js; agent-skills/drama-gen/y"}}}}},
       {{"scripts", {{{"usage", "node $MIREVAK_CORE_DIR/x.js; agent-skills/drama-gen/y"}}}}}},
      {"not an object", Json::array({row_in}), Json::array({row_in})},
      {"null", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Works on a copy because the function changes its argument, and c is const.
    Json value = c.input;
    rewrite_script_usage_paths(value);
    EXPECT_EQ(value, c.expected) << c.name;
    // The second run finds nothing to replace, since the new text has a variable after "node "
    // instead of agent-skills/. A document that has already been rewritten can therefore pass
    // through again.
    rewrite_script_usage_paths(value);
    EXPECT_EQ(value, c.expected) << c.name << " (second time)";
  }
}

}  // namespace
}  // namespace mirevak::contracts

/*
 * Checks how a project's workflow is recognised and how that shapes the context text given to the
 * agent. Small predicates classify skill paths, names and documents; project_structure_context
 * then completes or trims a manifest or project file for the route; build_project_context_prompt
 * joins documents, skills and rules into one prompt. Much of the input is deliberately malformed,
 * since these documents belong to the user and unusable values have to be ignored rather than fail
 * the turn.
 */
#include <gtest/gtest.h>

#include "projects/workflow_binding.h"
#include "support/json_keys.h"
#include "workflow_test_support.h"
#include "workflows/project_context_prompt.h"
#include "workflows/project_context_rules.h"
#include "workflows/project_structure_context.h"
#include "workflows/workflow_recognition.h"

namespace mirevak::workflows {
namespace {

namespace fs = std::filesystem;
using mirevak::test::keys_of;

TEST(WorkflowRecognition, SkillPathAndTypeTests) {
  // The path column accepts only skill files, while the name column also accepts loose names and
  // titles, so a drama path satisfies both.
  struct Case {
    const char* text;
    bool drama_path, drama_name, redraw_path, localization_path;
  };
  // Case and surrounding blanks are ignored, and backslashes count as slashes. The redraw match is
  // strict about what precedes it: redraw/SKILL.md passes bare or under agent-skills, but
  // x/redraw/SKILL.md does not. Another file inside the skill folder is not a skill path.
  const Case cases[] = {
      {"drama-gen/SKILL.md", true, true, false, false},
      {"  Workflow-Skills/DRAMA-GEN/skill.md ", true, true, false, false},
      {"short_drama_gen", false, true, false, false},
      {"短剧", false, true, false, false},
      {"我的voz项目", false, true, false, false},
      {"agent-skills\\Redraw\\SKILL.md", false, false, true, false},
      {" redraw/skill.md ", false, false, true, false},
      {"x/redraw/SKILL.md", false, false, false, false},
      {"redraw/references/project-structure.md", false, false, false, false},
      {"agent-skills/MIREVAK-drama-localization-pipeline/SKILL.md", false, false, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_drama_gen_skill_path(c.text), c.drama_path) << c.text;
    EXPECT_EQ(is_drama_workflow_name(c.text), c.drama_name) << c.text;
    EXPECT_EQ(matches_redraw_skill_path(c.text), c.redraw_path) << c.text;
    EXPECT_EQ(is_drama_localization_skill_path(c.text), c.localization_path) << c.text;
  }
  EXPECT_FALSE(mentions_redraw_workflow(std::nullopt));
  // Word order matters: 转绘视频 is not taken as a mention, 视频转绘 is.
  EXPECT_FALSE(mentions_redraw_workflow(std::string("转绘视频")));
  EXPECT_TRUE(mentions_redraw_workflow(std::string("本项目是视频转绘")));
}

TEST(WorkflowRecognition, DocumentsNameTheirWorkflowAndSkills) {
  // project_matches_workflow is generic; the two redraw predicates passed here decide which
  // project types and skill paths count.
  const auto redraw = [](const char* text) {
    return project_matches_workflow(std::string(text), projects::is_redraw_project_type, matches_redraw_skill_path);
  };
  // Any one of a skill name, a workflow skill path or a project type is enough, and the type is
  // trimmed and compared without case.
  EXPECT_TRUE(redraw(R"({"skills": [{"name": "redraw"}]})"));
  EXPECT_TRUE(redraw(R"({"workflow": {"skillPath": "agent-skills/redraw/SKILL.md"}})"));
  EXPECT_TRUE(redraw(R"({"projectType": " Video_Redraw "})"));
  // The trailing comma makes this invalid JSON, so the project type in it does not count.
  EXPECT_FALSE(redraw(R"({"projectType": "redraw",})"));
  // A name that is not a string is skipped without disturbing the rest.
  EXPECT_FALSE(redraw(R"({"skills": [{"name": 3}], "projectType": "drama-gen"})"));

  // The escaping path ../x and the number 4 are dropped, and the repeated a/SKILL.md is kept once.
  // Entries in skills may be a plain string or an object with path or skillPath. The workflow's
  // own path is not collected here, but it is in the next document, which has neither list.
  EXPECT_EQ(collect_skill_paths(std::string(R"({"skillPaths": ["a/SKILL.md", "../x", "a/SKILL.md", 4],
      "workflow": {"skillPath": "ignored/SKILL.md"}, "skills": ["b", {"path": "c"}, {"skillPath": "d"}]})")),
            (std::vector<std::string>{"a/SKILL.md", "b", "c", "d"}));
  // After JSON unescaping the path is \w\SKILL.md; backslashes become slashes and the leading one
  // is removed.
  EXPECT_EQ(collect_skill_paths(std::string(R"({"workflow": {"skillPath": "\\w\\SKILL.md"}})")),
            (std::vector<std::string>{"w/SKILL.md"}));
  EXPECT_EQ(read_structure_reference_path(std::string(R"({"structureContract": {"referencePath": " r.md "}})")),
            "r.md");
  // A path made only of blanks is treated as absent, not as an empty string.
  EXPECT_EQ(read_structure_reference_path(std::string(R"({"structureContract": {"referencePath": "  "}})")),
            std::nullopt);

  // The first entry is dropped for its name alone and the second for its path alone, leaving keep.
  std::vector<records::CodexSkillReference> skills{
      {"redraw", "x"}, {"other", "agent-skills/redraw/SKILL.md"}, {"keep", "keep/SKILL.md"}};
  // Uniqueness goes by path: the name keep2 is new, but keep/SKILL.md is already listed.
  EXPECT_FALSE(push_unique_skill_reference(skills, "keep2", "keep/SKILL.md"));
  drop_redraw_skill(skills);
  ASSERT_EQ(skills.size(), 1u);
  EXPECT_EQ(skills[0].name, "keep");
  // This variant removes the localization skill as well as redraw, again without regard to case.
  std::vector<std::string> paths{"Redraw/SKILL.md", "a", "mirevak-drama-localization-pipeline/skill.md"};
  drop_redraw_context_skill(paths);
  EXPECT_EQ(paths, std::vector<std::string>{"a"});
}

// A null skill stands for a turn with no skill selected; it must become nullopt, because building
// a std::string from a null pointer is undefined.
std::optional<std::string> manifest_context(const std::string& text, const char* skill, bool english = false) {
  return project_structure_context(text, skill ? std::optional<std::string>(skill) : std::nullopt,
                                   ProjectDocumentKind::Manifest, english);
}

Json parsed(const std::optional<std::string>& text) { return json::parse(text.value()).value(); }

TEST(ProjectStructureContext, DocumentsTakeTheTurnsWorkflow) {
  // Only a skill path chooses the drama route.
  const std::string drama = R"({"projectType": "drama-gen"})";
  EXPECT_EQ(manifest_context(drama, nullptr), drama);
  // The document's own member stays first and the missing ones are appended. The English flag
  // selects the title ZO Rozav.
  Json completed = parsed(manifest_context(drama, "x/Drama-Gen/SKILL.md", true));
  EXPECT_EQ(keys_of(completed),
            (std::vector<std::string>{"projectType", "workflow", "structureContract", "scriptContract", "skillPaths"}));
  EXPECT_EQ(completed["workflow"]["title"], "ZO Rozav");
  EXPECT_EQ(completed["structureContract"]["referencePath"], "drama-gen/references/project-structure.md");

  // Not an object, or not JSON: unchanged on every route.
  for (const char* text : {"[]", R"({"a": 1,})"}) EXPECT_EQ(manifest_context(text, "drama-gen/SKILL.md"), text);
  EXPECT_EQ(manifest_context("x", nullptr), "x");

  // Redraw: the path language from the document, the title from it.
  struct Case {
    const char* document;
    bool english_ui;
    const char* language;
  };
  // In the first row " EN " is trimmed and normalised to en-US against a Chinese interface. In the
  // second the unusable 3 inside structureContract keeps the top-level en from being used. In the
  // third a Chinese path gives zh-CN in spite of en_US and an English interface. The last two
  // differ only in the contract id: under the same English interface v2 gives zh-CN and v3 gives
  // en-US.
  const Case cases[] = {
      {R"({"projectType": "redraw", "structureContract": {"pathLanguage": " EN "}})", false, "en-US"},
      {R"({"projectType": "redraw", "structureContract": {"pathLanguage": 3}, "pathLanguage": "en"})", false, "zh-CN"},
      {R"({"projectType": "redraw", "pathLanguage": "en_US", "paths": {"a": "目标分镜/EP01"}})", true, "zh-CN"},
      {R"({"projectType": "redraw", "structureContract": {"id": "redraw-project-structure/v2"}})", true, "zh-CN"},
      {R"({"projectType": "redraw", "structureContract": {"id": "redraw-project-structure/v3"}})", true, "en-US"},
  };
  for (const Case& c : cases) {
    // No skill is passed, so the redraw route follows from projectType alone, which the drama
    // route above does not allow.
    Json out = parsed(manifest_context(c.document, nullptr, c.english_ui));
    EXPECT_EQ(out["structureContract"]["pathLanguage"], c.language) << c.document;
    EXPECT_EQ(out["workflow"]["title"], std::string(c.language) == "en-US" ? "Video Redraw" : "转绘视频");
    EXPECT_EQ(out["skillPaths"], Json::array({"redraw/SKILL.md"}));
    EXPECT_TRUE(out["compatibilityFolders"].is_array());
  }
  // An existing visibleFolders stays whatever it holds.
  Json kept = parsed(manifest_context(R"({"visibleFolders": 5})", "redraw/SKILL.md"));
  EXPECT_EQ(kept["visibleFolders"], 5);
}

TEST(ProjectStructureContext, ProjectFileKeepsItsBytesWhenCurrentAndRemovesSkillsInPlace) {
  // This already holds the workflow and structureContract values the drama route would set, so
  // there is nothing to change.
  const std::string current =
      "{\"P\":1,\"projectType\":\"drama-gen\",\"workflow\":{\"id\":\"drama-gen\",\"title\":\"voz\",\"skillPath\":"
      "\"drama-gen/SKILL.md\"},\"structureContract\":{\"id\":\"drama-project-structure/v2\",\"referencePath\":"
      "\"drama-gen/references/project-structure.md\"}}";
  const auto file = [](const std::string& text) {
    return project_structure_context(text, std::string("drama-gen/SKILL.md"), ProjectDocumentKind::ProjectFile, false);
  };
  // Byte equality matters here: parsing and dumping again could alter the formatting of a document
  // that needed no change.
  EXPECT_EQ(file(current), current);
  std::string with_skills = current;
  with_skills.insert(with_skills.find(",\"projectType\""), ",\"skills\":[],\"Q\":{\"redraw\":1}");
  // Inserting at size minus one places projectConfig just before the closing brace, making it the
  // last member.
  with_skills.insert(with_skills.size() - 1, ",\"projectConfig\":{\"redraw\":1,\"visualStyle\":\"s\"}");
  Json out = parsed(file(with_skills));
  // Removing skills moves the last member into the freed slot. The input order is P, skills, Q and
  // so on up to projectConfig; afterwards projectConfig stands second and the others keep their
  // places.
  EXPECT_EQ(keys_of(out),
            (std::vector<std::string>{"P", "projectConfig", "Q", "projectType", "workflow", "structureContract"}));
  EXPECT_EQ(out["projectConfig"], Json({{"visualStyle", "s"}}));
  // Only projectConfig loses its redraw member; the same key under an unrelated member stays.
  EXPECT_EQ(out["Q"], Json({{"redraw", 1}}));
  // A project file is not given skillPaths, whereas a manifest on the same route is.
  EXPECT_FALSE(out.contains("skillPaths"));
}

// Fixes the project folder to root_, so that each test states only the skill, the language and,
// where needed, the skills folder.
class ProjectContextPromptTest : public test::ProjectDir {
 protected:
  void write(const std::string& relative, const std::string& text) { put(relative, text); }
  std::optional<std::string> prompt(const std::optional<std::string>& skill, bool english = false,
                                    const std::optional<fs::path>& skills_dir = std::nullopt) {
    return build_project_context_prompt(root_, skill, skills_dir, english);
  }
};

TEST_F(ProjectContextPromptTest, EmptyFolderAndDramaSkill) {
  // Without documents or a skill there is nothing to tell the agent, so no prompt is built. A
  // skill of blanks counts as none.
  EXPECT_EQ(prompt(std::nullopt), std::nullopt);
  EXPECT_EQ(prompt(std::string("   ")), std::nullopt);
  const std::string text = prompt(std::string(" drama-gen/SKILL.md ")).value();
  EXPECT_TRUE(text.starts_with("# Mirevak Project Context\n\nCurrent workspace: `" + root_.string() +
                               "`\n\nCodex payload hygiene:\n\n"));
  EXPECT_FALSE(text.ends_with("\n"));
  EXPECT_NE(text.find("\nInternal configured project skills:\n- `drama-gen/SKILL.md`\n\n"), std::string::npos);
  // No skills folder was passed, so the reference cannot be inlined and the prompt closes with
  // this note instead.
  EXPECT_TRUE(
      text.ends_with("Reference `drama-gen/references/project-structure.md` should be read from the "
                     "selected skill package only when the current task needs exact workflow or folder "
                     "details. It is not inlined into this request when unavailable or large, to keep "
                     "Codex request bodies small."));
  // Only drama line 1 and artifact rule 8 follow the interface language.
  const std::string english = prompt(std::string("drama-gen/SKILL.md"), true).value();
  const auto zh = drama_routing_rules(false), en = drama_routing_rules(true);
  EXPECT_EQ(zh.size(), 14u);
  EXPECT_EQ(redraw_routing_rules().size(), 29u);
  EXPECT_EQ(project_artifact_rules(false).size(), 22u);
  EXPECT_EQ(redraw_artifact_rules().size(), 9u);
  // Replacing just the first routing rule and the eighth artifact rule in the Chinese prompt must
  // reproduce the English one exactly, which proves that no other text depends on the language.
  std::string swapped = text;
  swapped.replace(swapped.find(zh[0]), zh[0].size(), en[0]);
  const auto art_zh = project_artifact_rules(false)[7], art_en = project_artifact_rules(true)[7];
  swapped.replace(swapped.find(art_zh), art_zh.size(), art_en);
  EXPECT_EQ(swapped, english);
}

TEST_F(ProjectContextPromptTest, DocumentsAreInlinedWithinTheirLimits) {
  std::string manifest = R"({"projectType": "other", "pad": ")";
  // The 2 leaves room for the closing quote and brace, so the manifest comes to exactly 65536
  // bytes.
  manifest += std::string(65536 - manifest.size() - 2, 'x') + "\"}";
  ASSERT_EQ(manifest.size(), 65536u);
  write(".mirevak/project_manifest.json", manifest);
  EXPECT_NE(prompt(std::nullopt).value().find("## `.mirevak/project_manifest.json`"), std::string::npos);
  // One trailing blank keeps the JSON valid but takes it past the limit. The document is then left
  // out, and with nothing else in the project there is no prompt at all.
  write(".mirevak/project_manifest.json", manifest + " ");
  EXPECT_EQ(prompt(std::nullopt), std::nullopt);

  // A drama project by its agent context: the manifest's usage lines point
  // at the skill folders through the agent's environment.
  write(".mirevak/agent_context.md", "uses drama-gen");
  // Script a has a blank policy and no purpose, so it is listed as registered with a stock
  // description, and agent-skills in its usage becomes the environment variable. Script b gets its
  // purpose trimmed. The entry without a path is left out, as is the numeric fallbackPolicy.
  write(".mirevak/project_manifest.json", R"({"skillPaths": ["other/SKILL.md", "other/SKILL.md"],
      "scriptContract": {"id": "c1", "fallbackPolicy": 7, "scripts": [
        {"path": "s/a.mjs", "policy": " ", "usage": "node agent-skills/drama-gen/s/a.mjs"},
        {"path": "s/b.mjs", "purpose": " Builds. "}, {"policy": "x"}]}})");
  // The manifest's paths come first and project.json adds only new ones, so the list reads other,
  // then third.
  write(".mirevak/project.json", R"({"skillPaths": ["third/SKILL.md", "other/SKILL.md"]})");
  const fs::path skills = root_ / "skills";
  write("skills/other/SKILL.md", "  skill body  ");
  // The file exists in the skills folder, but at 12289 bytes it is too long to inline, so the
  // closing note appears in its place.
  write("skills/drama-gen/references/project-structure.md", std::string(12289, 's'));
  const std::string text = prompt(std::nullopt, false, skills).value();
  EXPECT_NE(text.find("Internal configured project skills:\n- `other/SKILL.md`\n- `third/SKILL.md`\n\n"),
            std::string::npos);
  EXPECT_NE(text.find("Internal registered workflow scripts:\nContract: `c1`\n"
                      "- `s/a.mjs` (registered): Registered workflow wrapper script. Usage: "
                      "`node $MIREVAK_AGENT_SKILLS_DIR/drama-gen/s/a.mjs`\n"
                      "- `s/b.mjs` (registered): Builds.\n\n"),
            std::string::npos);
  EXPECT_NE(text.find("## `other/SKILL.md`\n\n```markdown\nskill body\n```"), std::string::npos);
  // third/SKILL.md has no file in the skills folder, so it is referred to and not inlined.
  EXPECT_NE(text.find("Reference `third/SKILL.md` should be read"), std::string::npos);
  EXPECT_TRUE(
      text.ends_with("Reference `drama-gen/references/project-structure.md` should be read from the "
                     "selected skill package only when the current task needs exact workflow or folder "
                     "details. It is not inlined into this request when unavailable or large, to keep "
                     "Codex request bodies small."));
}

TEST_F(ProjectContextPromptTest, LegacyLocalizationAndRedrawProjects) {
  write(".mirevak/project_manifest.json",
        R"({"projectType": "drama-localization", "skillPaths": ["redraw/SKILL.md", "own/SKILL.md"]})");
  // The manifest reads as a redraw one, so the legacy skill keeps it out.
  std::string text = prompt(std::string("mirevak-drama-localization-pipeline/SKILL.md")).value();
  EXPECT_NE(text.find("Legacy redraw project route:"), std::string::npos);
  EXPECT_EQ(text.find("## `.mirevak/project_manifest.json`"), std::string::npos);
  // The blank line directly after the one entry shows that own/SKILL.md from the excluded manifest
  // was not collected either.
  EXPECT_NE(text.find("skills:\n- `mirevak-drama-localization-pipeline/SKILL.md`\n\n"), std::string::npos);

  write(".mirevak/project_manifest.json", R"({"workflow": {"skillPath": "other/SKILL.md"}})");
  // The manifest and the selected skill both name another workflow; it is this sentence in the
  // agent context that makes the project a redraw one.
  write(".mirevak/agent_context.md", "这是视频转绘项目");
  write("project_config.json", R"({"redraw_execution_policy": "loose"})");
  text = prompt(std::string("other/SKILL.md")).value();
  EXPECT_NE(text.find("Internal selected workflow skill (routing only; do not quote to user): `redraw/SKILL.md`"),
            std::string::npos);
  // The chosen skill stays listed, with redraw added after it, even though redraw is named as the
  // authority.
  EXPECT_NE(text.find("- `other/SKILL.md`\n- `redraw/SKILL.md`\n\n"), std::string::npos);
  EXPECT_NE(text.find("The active redraw workflow authority is `redraw/SKILL.md`."), std::string::npos);
  // The value loose in project_config.json does not bring a policy snapshot into the prompt.
  EXPECT_EQ(text.find("redraw execution policy snapshot"), std::string::npos);
  EXPECT_TRUE(
      text.ends_with("Reference `redraw/references/project-structure.md` should be read from the selected "
                     "skill package only when the current task needs exact workflow or folder details. It "
                     "is not inlined into this request when unavailable or large, to keep Codex request "
                     "bodies small."));
}

}  // namespace
}  // namespace mirevak::workflows

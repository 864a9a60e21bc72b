/*
 * Runs project_workflow_context over a table of projects and compares the skills it answers. The
 * workflow is taken from the given skill path or from a file planted below the project's .mirevak
 * folder. The selection is then fitted to it: a missing workflow skill is appended at the end, and
 * a redraw or localization skill that conflicts with it is dropped. Each row gets a folder of its
 * own, so no planted file affects another row.
 */
#include <gtest/gtest.h>

#include "workflow_test_support.h"
#include "workflows/project_workflow_skills.h"

namespace mirevak::workflows {
namespace {

using records::CodexSkillReference;
using Skills = std::vector<CodexSkillReference>;

class ProjectWorkflowSkillsTest : public test::ProjectDir {};

const CodexSkillReference kRedraw{"redraw", "redraw/SKILL.md"};
const CodexSkillReference kLegacy{"mirevak-drama-localization-pipeline",
                                  "mirevak-drama-localization-pipeline/SKILL.md"};
const CodexSkillReference kOther{"docx", "docx/SKILL.md"};

// A missing list and an empty one both give no names, so the test compares has_value separately.
std::vector<std::string> names(const std::optional<Skills>& skills) {
  std::vector<std::string> out;
  if (skills)
    for (const auto& skill : *skills) out.push_back(skill.name);
  return out;
}

TEST_F(ProjectWorkflowSkillsTest, SelectionFollowsTheProjectsWorkflow) {
  struct Case {
    const char* name;
    // Without a value, only the planted file can name the workflow.
    std::optional<std::string> workflow_skill;
    const char* file;  // planted in the project, with `text`
    const char* text;
    std::optional<Skills> selection;
    std::optional<std::vector<std::string>> expected;  // names; none: no list
  };
  using Names = std::vector<std::string>;
  // Skills are matched by path and not by name: " drama-gen/SKILL.md" is trimmed and equals the
  // selected "agent-skills/drama-gen/SKILL.md", so "mine" stays and nothing is added. When path
  // and manifest name different workflows, a redraw path beats a localization manifest, but a
  // drama path joins a redraw one and both skills are added.
  const Case cases[] = {
      {"plain folder, nothing selected", std::nullopt, nullptr, nullptr, std::nullopt, std::nullopt},
      {"plain folder keeps the selection", std::nullopt, nullptr, nullptr, Skills{kOther, kLegacy},
       Names{"docx", "mirevak-drama-localization-pipeline"}},
      {"drama skill path adds the drama skill", "drama-gen/SKILL.md", nullptr, nullptr, std::nullopt,
       Names{"drama-gen"}},
      {"drama skill already selected by path", " drama-gen/SKILL.md", nullptr, nullptr,
       Skills{{"mine", "agent-skills/drama-gen/SKILL.md"}}, Names{"mine"}},
      {"redraw path drops the legacy skill", "redraw/SKILL.md", nullptr, nullptr, Skills{kLegacy, kOther},
       Names{"docx", "redraw"}},
      {"redraw path outranks a localization manifest", "agent-skills/redraw/SKILL.md", ".mirevak/project_manifest.json",
       R"({"projectType": "drama-localization"})", Skills{kRedraw}, Names{"redraw"}},
      {"redraw manifest, redraw already selected", std::nullopt, ".mirevak/project_manifest.json",
       R"({"projectType": "redraw"})", Skills{{"redraw", "agent-skills/redraw/SKILL.md"}}, Names{"redraw"}},
      {"localization manifest swaps redraw for the legacy skill", std::nullopt, ".mirevak/project_manifest.json",
       R"({"projectType": "drama-localization-redraw"})", Skills{kRedraw, kOther},
       Names{"docx", "mirevak-drama-localization-pipeline"}},
      {"localization project file", std::nullopt, ".mirevak/project.json",
       R"({"skillPaths": ["mirevak-drama-localization-pipeline/SKILL.md"]})", std::nullopt,
       Names{"mirevak-drama-localization-pipeline"}},
      {"agent context names the redraw workflow", std::nullopt, ".mirevak/agent_context.md", "本项目是视频转绘。",
       Skills{kLegacy}, Names{"redraw"}},
      {"a broken manifest names no workflow", std::nullopt, ".mirevak/project_manifest.json",
       R"({"projectType": "redraw",)", std::nullopt, std::nullopt},
      {"drama path in a redraw project gets both", "drama-gen/SKILL.md", ".mirevak/project_manifest.json",
       R"({"projectType": "redraw"})", Skills{kLegacy}, Names{"drama-gen", "redraw"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::string folder = "case" + std::to_string(index++);
    // Makes the folder exist for the rows that plant no file.
    put(folder + "/.keep", "");
    if (c.file) put(folder + "/" + c.file, c.text);
    const auto result = project_workflow_context(c.workflow_skill, root_ / folder, c.selection);
    EXPECT_EQ(result.has_value(), c.expected.has_value()) << c.name;
    if (c.expected) {
      // Order counts: what remains of the selection comes first, then the added skills.
      EXPECT_EQ(names(result), *c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace mirevak::workflows

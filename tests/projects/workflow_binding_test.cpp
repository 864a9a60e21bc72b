/*
 * Checks how a project's workflow binding is derived from loosely written types and skill paths.
 * Skill path lists are cleaned first, a workflow name is cut from a path, and a title is made from
 * that name. choose_binding joins these steps: an explicit skill wins, otherwise the first usable
 * list entry gives the skill, and a missing type follows from the skill. complete() then yields a
 * full binding, or nothing when no skill was found.
 */
#include "projects/workflow_binding.h"

#include <gtest/gtest.h>

#include "projects/project_lifecycle.h"

namespace mirevak::projects {
namespace {

// Any one of the type, the skill path or a list entry is enough to make a project a redraw one.
// Case, outer blanks and the direction of slashes do not matter.
TEST(WorkflowBinding, RedrawAndLegacyTests) {
  EXPECT_TRUE(is_redraw_project_binding("", "agent-skills\\Redraw\\SKILL.md", {}));
  EXPECT_TRUE(is_redraw_project_binding(" Video_Redraw ", "", {}));
  EXPECT_TRUE(is_redraw_project_binding("drama", "", {"drama-gen/SKILL.md", "redraw/SKILL.md"}));
  EXPECT_FALSE(is_redraw_project_binding("drama", "drama-gen/SKILL.md", {}));
  EXPECT_TRUE(is_legacy_localization_skill_path("/MIREVAK-drama-localization-pipeline/skill.md"));
  EXPECT_FALSE(is_legacy_localization_skill_path("drama-gen/SKILL.md"));
  EXPECT_TRUE(is_drama_localization_project_type(" Drama-Localization-Redraw"));
}

// The removed member's place is taken by the last one, so "c" moves in front of "b". Code that
// relies on member order has to expect this.
TEST(WorkflowBinding, RemoveRedrawMemberSwapsInTheLastMember) {
  Json object = Json::parse(R"({"a":1,"redraw":2,"b":3,"c":4})");
  EXPECT_TRUE(remove_redraw_member(object));
  EXPECT_EQ(object.dump(), R"({"a":1,"c":4,"b":3})");
  Json array = Json::array({"redraw"});
  EXPECT_FALSE(remove_redraw_member(array));
}

TEST(WorkflowBinding, NormalizesSkillPathLists) {
  // Duplicates are found after cleaning: without blanks and the "agent-skills/" prefix the first
  // two entries are the same.
  EXPECT_EQ(normalize_skill_paths({" agent-skills/drama-gen/SKILL.md ", "drama-gen/SKILL.md", "../x/SKILL.md", ""}),
            std::vector<std::string>{"drama-gen/SKILL.md"});
  // A "." inside a path is kept as written, while an entry that starts with "./" is dropped.
  EXPECT_EQ(normalize_skill_paths({"a/./b/SKILL.md", "C:/x/SKILL.md", "/x/SKILL.md", "./y/SKILL.md"}),
            (std::vector<std::string>{"a/./b/SKILL.md", "x/SKILL.md"}));
}

// The name is the folder holding the skill file, whatever the case of "SKILL.md"; other files give
// their own name with repeated ".md" endings removed. A bare "SKILL.md" has no folder, so its name
// is "SKILL".
TEST(WorkflowBinding, WorkflowNamesAndTitles) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"drama-gen/SKILL.md", "drama-gen"},
      {"workflow-skills/redraw/skill.md", "redraw"},
      {"workflow-skills/drama.md", "drama"},
      {"notes/plan.md.md", "plan"},
      {"SKILL.md", "SKILL"},
      {" /redraw/SKILL.md/ ", "redraw"},
  };
  for (const auto& [path, name] : names) EXPECT_EQ(normalize_workflow_skill_path(path), name) << path;
  EXPECT_EQ(join_dash_parts("drama-gen"), "Drama Gen");
  EXPECT_EQ(join_dash_parts("video--redraw"), "Video Redraw");
  EXPECT_EQ(join_dash_parts(""), "");
}

TEST(WorkflowBinding, ChoiceFromThePagesArguments) {
  // An explicit skill path is only trimmed and becomes the list.
  BindingChoice choice = choose_binding(std::nullopt, std::string(" redraw/SKILL.md "), std::nullopt);
  EXPECT_EQ(choice.projectType, "redraw");
  EXPECT_EQ(choice.workflowSkillPath, "redraw/SKILL.md");
  EXPECT_EQ(choice.complete(), (WorkflowBinding{"redraw", "Redraw", "redraw/SKILL.md", {"redraw/SKILL.md"}}));

  // The list alone gives the skill and the type.
  choice = choose_binding(std::nullopt, std::string("  "),
                          std::vector<std::string>{" agent-skills/drama-gen/SKILL.md ", "drama-gen/SKILL.md", "../x",
                                                   "", "workflow-skills/y/SKILL.md"});
  // The blank explicit skill counts as absent, so the first entry left after cleaning is used.
  EXPECT_EQ(choice.workflowSkillPath, "drama-gen/SKILL.md");
  EXPECT_EQ(choice.projectType, "drama-gen");
  // The prefix "workflow-skills/" stays in the path, unlike "agent-skills/".
  EXPECT_EQ(choice.skillPaths, (std::vector<std::string>{"drama-gen/SKILL.md", "workflow-skills/y/SKILL.md"}));
  EXPECT_EQ(choice.complete()->workflowTitle, "Drama Gen");

  // A type without a skill stores the type and prepares nothing.
  choice = choose_binding(std::string("drama"), std::nullopt, std::nullopt);
  EXPECT_EQ(choice.projectType, "drama");
  EXPECT_FALSE(choice.workflowSkillPath);
  EXPECT_FALSE(choice.complete());
}

}  // namespace
}  // namespace mirevak::projects

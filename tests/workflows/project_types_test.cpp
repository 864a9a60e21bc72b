/*
 * Checks how list_workflow_project_types builds its list from a resource folder. A
 * project-skill-rules.json there decides alone; without it the list comes from the skills in
 * agent-skills, and without that folder from the resource folder itself. The tests write files
 * with put, call the function again after each change, and compare ids, fields or the JSON form.
 * Files stay between the steps of a test, so the order of the steps matters.
 */
#include "workflows/project_types.h"

#include <gtest/gtest.h>

#include "support/json_keys.h"
#include "workflows/workflow_test_support.h"

namespace mirevak::workflows {
namespace {

namespace fs = std::filesystem;
using mirevak::test::keys_of;
using test::ProjectDir;

// Keeps the order of the list, so the comparisons below check the order too.
std::vector<std::string> ids(const std::vector<WorkflowProjectType>& types) {
  std::vector<std::string> out;
  for (const auto& t : types) out.push_back(t.id);
  return out;
}

TEST_F(ProjectDir, RulesFileDecidesTheTypesInItsOwnOrder) {
  // An installed skill that the rules do not name; it must not appear in the result.
  put("agent-skills/zeta/SKILL.md", "---\nname: Zeta\n---\n");
  // The first entry carries the untidy input: a padded id, a blank initial, a path leading upwards
  // and repeated prompts. An entry with a blank id is skipped without an error.
  put("project-skill-rules.json", R"({"projectTypes": [
    {"id": " redraw ", "title": "Video Redraw", "initial": " ", "skillPaths": ["agent-skills/redraw/SKILL.md", "../x"],
     "prompts": ["a", " a ", "", "b"], "promptsProgress": ["p1"], "highlights": [" h ", "h"]},
    {"id": "", "title": "skipped", "skillPaths": []},
    {"id": "drama", "title": "...", "description": " d ", "skillPaths": ["drama-gen/SKILL.md"],
     "prompts": {"progress": ["p"]}, "promptsStart": ["s"]}
  ]})");
  auto types = list_workflow_project_types(root_);
  ASSERT_TRUE(types) << types.error().display();
  ASSERT_EQ(ids(*types), (std::vector<std::string>{"redraw", "drama"}));
  const Json redraw = to_json((*types)[0]);
  EXPECT_EQ(keys_of(redraw),
            (std::vector<std::string>{"id", "title", "description", "initial", "workflowSkillPath", "skillPaths",
                                      "highlights", "prompts", "startPrompts", "progressPrompts"}));
  // A blank initial is derived from the title: "Video Redraw" gives VR. The title "..." of the
  // drama type has no letters to take, so WF is used.
  EXPECT_EQ(redraw["initial"], "VR");
  EXPECT_EQ(redraw["skillPaths"], Json::array({"redraw/SKILL.md"}));
  // Trimming comes before removing blanks and repeats: "a", " a ", "" and "b" leave two prompts.
  EXPECT_EQ(redraw["prompts"], Json::array({"a", "b"}));
  EXPECT_EQ(redraw["progressPrompts"], Json::array({"p1"}));
  EXPECT_EQ(redraw["highlights"], Json::array({"h"}));
  const Json drama = to_json((*types)[1]);
  EXPECT_EQ(drama["initial"], "WF");
  EXPECT_EQ(drama["description"], "d");
  EXPECT_EQ(drama["startPrompts"], Json::array({"s"}));
  // Prompts given as an object reach the same list as the separate promptsProgress field of the
  // first type.
  EXPECT_EQ(drama["progressPrompts"], Json::array({"p"}));

  struct Bad {
    const char* rules;
    std::string error_start;
  };
  const std::string file = (root_ / "project-skill-rules.json").string();
  // One bad entry fails the whole list. In the first case both paths are refused, which leaves the
  // type with none.
  const std::vector<Bad> bad = {
      {R"({"projectTypes": [{"id": "x", "title": "X", "skillPaths": ["../a", "C:/abs"]}]})",
       "配置错误: " + file + " 中项目类型 `x` 缺少 skillPaths"},
      {R"({"projectTypes": [{"id": "x", "title": "X", "skillPaths": ["a.md"], "prompts": 3}]})",
       "JSON 解析错误: " + file + ": data did not match any variant of untagged enum ProjectSkillPrompts"},
      {R"({"projectTypes": [{"id": "x", "id": "y", "title": "X", "skillPaths": ["a.md"]}]})",
       "JSON 解析错误: " + file + ": duplicate field `id`"},
  };
  for (const Bad& b : bad) {
    put("project-skill-rules.json", b.rules);
    auto failed = list_workflow_project_types(root_);
    ASSERT_FALSE(failed) << b.rules;
    // rfind from position 0 tests only the start, so the message may go on after it.
    EXPECT_EQ(failed.error().display().rfind(b.error_start, 0), 0u) << failed.error().display();
  }
  // An empty list is a valid answer and does not fall back to the zeta skill, which is still
  // installed.
  put("project-skill-rules.json", R"({"projectTypes": []})");
  EXPECT_TRUE(list_workflow_project_types(root_)->empty());
}

TEST_F(ProjectDir, InstalledSkillsAreListedByIdFromTheirFrontMatter) {
  put("agent-skills/redraw/SKILL.md", "# Video Redraw\nbody");
  // Covers CRLF line ends, a colon inside quotes, trimming within quotes, and a repeated name, of
  // which the first counts.
  put("agent-skills/drama-gen/SKILL.md",
      "---\r\nname: \"voz: 短剧\"\r\ndescription: ' makes dramas '\r\nname: second\r\n---\n# Heading\n");
  put("agent-skills/.hidden/SKILL.md", "---\nname: Hidden\n---\n");
  put("agent-skills/empty/readme.txt", "no skill file");
  // A quoted blank name drops the skill despite its heading, while the empty name in the next file
  // falls back to the heading.
  put("agent-skills/blank/SKILL.md", "---\nname: \" \"\n---\n# Heading\n");
  put("agent-skills/quotes/SKILL.md", "---\nname: \"\"\n---\n# From heading\n");
  put("agent-skills/plain/SKILL.md", "no title at all");
  put("agent-skills/README.md", "# Readme");
  put("agent-skills/UPPER.MD", "# Upper");
  // Only the last ".md" is cut off for the id, giving "guide", while the path keeps the full file
  // name.
  put("agent-skills/guide.md.md", "# Guide");
  put("agent-skills/x.md", "# X file");
  put("agent-skills/x/SKILL.md", "# X folder");
  // Linked folders are left out of the list.
  fs::create_directory_symlink(root_ / "agent-skills/redraw", root_ / "agent-skills/linked");

  auto types = list_workflow_project_types(root_);
  ASSERT_TRUE(types) << types.error().display();
  // A folder and a file of one id both appear, in listing order.
  std::vector<std::string> listed = ids(*types);
  // Stops the test here if entries are missing, before the indexing below.
  ASSERT_EQ(listed.size(), 7u);
  EXPECT_EQ(listed, (std::vector<std::string>{"drama-gen", "guide", "plain", "quotes", "redraw", "x", "x"}));
  const auto& drama = (*types)[0];
  EXPECT_EQ(drama.title, "voz: 短剧");
  EXPECT_EQ(drama.description, "makes dramas");
  EXPECT_EQ(drama.workflowSkillPath, "drama-gen/SKILL.md");
  EXPECT_EQ((*types)[1].workflowSkillPath, "guide.md.md");
  EXPECT_EQ((*types)[2].title, "plain");
  EXPECT_EQ((*types)[3].title, "From heading");
  EXPECT_EQ((*types)[4].title, "Video Redraw");
  EXPECT_EQ((*types)[4].initial, "VR");

  // These bytes are not valid UTF-8. One unreadable skill fails the whole list, and the error
  // names its file.
  put("agent-skills/bad/SKILL.md", "\xff\xfe");
  auto failed = list_workflow_project_types(root_);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().display().find("bad/SKILL.md"), std::string::npos);

  // Without an agent-skills folder the resource folder itself is read.
  fs::remove_all(root_ / "agent-skills");
  put("solo/SKILL.md", "# Solo");
  EXPECT_EQ(ids(list_workflow_project_types(root_).value()), (std::vector<std::string>{"solo"}));
}

}  // namespace
}  // namespace mirevak::workflows

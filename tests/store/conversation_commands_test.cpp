// The conversation and draft command bodies, in particular the workflow
// binding that conversation_create does before it creates.

#include "store/conversation_commands.h"

#include <gtest/gtest.h>

#include "store/projects.h"
#include "store/workflow_skill_paths.h"
#include "store_test_support.h"

namespace mirevak::store {
namespace {

using testing::error_text;
using testing::must;

// Checks the command layer for conversations and drafts, and the path helpers its workflow binding
// relies on. The path test is a pure table without a database. The other tests call the command
// bodies on a fresh store, then read projects, conversations or drafts back to see what was
// written. Creating a conversation with one of two workflow skills also binds the project, and the
// tests pin when that happens, which spelling is stored where, and which step reports a missing
// project.
TEST(WorkflowSkillPathTest, RecognisesTheTwoWorkflowSkillsInTheirNormalForm) {
  struct Case {
    const char* path;
    const char* normal;
    bool localization, redraw;
  };
  // Normalising trims blanks, turns backslashes into slashes, collapses repeated slashes, drops
  // the outer ones and then removes a leading agent-skills folder. That prefix is matched by exact
  // case, so the third path keeps it and is not recognised, while the skill path itself is
  // compared without regard to case, as the second row shows.
  const std::vector<Case> cases{
      {" agent-skills\\redraw\\SKILL.md ", "redraw/SKILL.md", false, true},
      {"/agent-skills//Redraw/skill.MD/", "Redraw/skill.MD", false, true},
      {"Agent-Skills/redraw/SKILL.md", "Agent-Skills/redraw/SKILL.md", false, false},
      {"\\\\mirevak-drama-localization-pipeline\\SKILL.md", "mirevak-drama-localization-pipeline/SKILL.md", true,
       false},
      {"redraw/SKILL.md/extra", "redraw/SKILL.md/extra", false, false},
      {"   ", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(normalize_skill_path(c.path), c.normal);
    EXPECT_EQ(is_legacy_localization_skill_path(c.path), c.localization);
    EXPECT_EQ(is_redraw_skill_path(c.path), c.redraw);
  }
}

class ConversationCommandsTest : public ::testing::Test {
 protected:
  ProjectRecord add_project(const std::optional<std::string>& type = std::nullopt,
                            const std::optional<std::string>& skill_path = std::nullopt) {
    // The counter gives every project a folder of its own, /w/p1, /w/p2 and so on, so that several
    // can be added in one test.
    return must(insert_project(database, "P", "/w/p" + std::to_string(++projects), false, type, skill_path));
  }

  testing::TempDir dir;
  Database database = must(Database::open_at(dir.path() / "mirevakvorn.sqlite"));
  int projects = 0;
};

TEST_F(ConversationCommandsTest, CreateBindsTheProjectOnlyForTheWorkflowSkills) {
  struct Case {
    const char* label;
    std::optional<std::string> stored_type, stored_path, skill_path;
    std::optional<std::string> want_type, want_path, conversation_path;
  };
  // The project and the conversation store different spellings. In the first row the project gets
  // the canonical redraw/SKILL.md, while the conversation keeps the caller's text with only the
  // outer blanks trimmed. A project that is already bound keeps both of its values, even when the
  // new conversation uses the other workflow.
  const std::vector<Case> cases{
      {"redraw, other spelling",
       {},
       {},
       " agent-skills\\REDRAW\\skill.md ",
       "redraw",
       "redraw/SKILL.md",
       "agent-skills\\REDRAW\\skill.md"},
      {"localization",
       {},
       {},
       "mirevak-drama-localization-pipeline/SKILL.md",
       "drama-localization-redraw",
       "mirevak-drama-localization-pipeline/SKILL.md",
       "mirevak-drama-localization-pipeline/SKILL.md"},
      {"already bound", "drama", "drama-gen/SKILL.md", "mirevak-drama-localization-pipeline/SKILL.md", "drama",
       "drama-gen/SKILL.md", "mirevak-drama-localization-pipeline/SKILL.md"},
      {"another skill", {}, {}, "drama-gen/SKILL.md", {}, {}, "drama-gen/SKILL.md"},
      {"blank skill", {}, {}, "  ", {}, {}, {}},
      {"no skill", {}, {}, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto project = add_project(c.stored_type, c.stored_path);
    auto conversation = must(conversation_create(database, project.id, std::nullopt, c.skill_path));
    EXPECT_EQ(conversation.title, "New chat");
    EXPECT_EQ(conversation.workflowSkillPath, c.conversation_path);
    // Read again from the store, because project is a copy taken before the conversation was
    // created and cannot show the binding.
    auto stored = must(get_project(database, project.id));
    EXPECT_EQ(stored->projectType, c.want_type);
    EXPECT_EQ(stored->workflowSkillPath, c.want_path);
  }
}

TEST_F(ConversationCommandsTest, CreateForAnUnknownProjectFailsWithTheFirstStepsError) {
  // A workflow skill makes the binding step run first, and that step looks the project up and
  // reports it missing in plain words.
  EXPECT_EQ(error_text(conversation_create(database, "missing", std::nullopt, std::string("redraw/SKILL.md"))),
            "无效输入: 项目不存在");
  // Any other skill skips the binding, so the missing project is noticed only when SQLite refuses
  // the insert. Neither way may leave a conversation behind.
  auto plain = conversation_create(database, "missing", std::nullopt, std::string("other/SKILL.md"));
  EXPECT_TRUE(error_text(plain).starts_with("SQLite 错误: ")) << error_text(plain);
  auto conn = must(open_connection(database));
  EXPECT_EQ(testing::single_text(conn, "SELECT count(*) FROM conversations"), "0");
}

TEST_F(ConversationCommandsTest, BodiesPassTheirArgumentsOn) {
  auto project = add_project();
  auto kept = must(conversation_create(database, project.id, std::string("Kept"), std::nullopt));
  auto gone = must(conversation_create(database, project.id, std::string("Archived"), std::nullopt));
  // Only the archived flag is given; the two nullopt arguments must leave the title and the pin as
  // they were.
  auto archived = must(conversation_update(database, gone.id, std::nullopt, std::nullopt, true));
  EXPECT_TRUE(archived.archived);
  EXPECT_EQ(archived.title, "Archived");
  EXPECT_FALSE(archived.pinned);

  // Leaving the flag out means the same as false: the archived conversation is hidden and one
  // remains. Passing true lists both.
  EXPECT_EQ(must(project_list_conversations(database, project.id, std::nullopt)).size(), 1u);
  EXPECT_EQ(must(project_list_conversations(database, project.id, false)).size(), 1u);
  EXPECT_EQ(must(project_list_conversations(database, project.id, true)).size(), 2u);

  EXPECT_EQ(must(conversation_fork(database, kept.id)).title, "Kept (fork)");
  EXPECT_FALSE(must(conversation_delete(database, "unknown")));
  EXPECT_TRUE(must(conversation_delete(database, gone.id)));

  EXPECT_EQ(must(conversation_get_draft(database, project.id, kept.id)), std::nullopt);
  // Without a conversation id the draft belongs to the project's new chat, and it is read back
  // with the same missing id.
  must(conversation_save_draft(database, project.id, std::nullopt, "new chat text"));
  EXPECT_EQ(must(conversation_get_draft(database, project.id, std::nullopt))->content, "new chat text");
  // Saving blank text removes the draft instead of storing blanks, which is why the answer and the
  // next read are both nullopt.
  EXPECT_EQ(must(conversation_save_draft(database, project.id, std::nullopt, "   ")), std::nullopt);
  EXPECT_EQ(must(conversation_get_draft(database, project.id, std::nullopt)), std::nullopt);
  EXPECT_EQ(error_text(conversation_update(database, " ", std::nullopt, std::nullopt, std::nullopt)),
            "无效输入: 会话 ID 不能为空");
}

}  // namespace
}  // namespace mirevak::store

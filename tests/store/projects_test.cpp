// The projects store: look-ups, insertion, renaming and moving, deletion,
// the workflow binding and the rewriting of paths after a workspace move.

#include "store/projects.h"

#include <gtest/gtest.h>

#include <thread>

#include "records/record.h"
#include "store/conversations.h"
#include "store/drafts.h"
#include "store/project_path_migration.h"
#include "store_test_support.h"

namespace mirevak::store {
namespace {

using testing::error_text;
using testing::must;

// Checks the projects store on a new database file in a temporary folder, comparing what each call
// answers with what a later read finds. Most tests insert projects through add, change them
// through the store's calls and read them back; raw SQL is used where a stored state has to be
// forced or counted. The trimmed, case-sensitive path decides whether an insert creates a project
// or answers an existing one. The concurrent tests share one Database object between threads, and
// the path helpers are tested without a database.
class ProjectsTest : public ::testing::Test {
 protected:
  // Projects start with no type and no workflow path, which the binding race relies on. Give each
  // call its own path, since a path already stored answers the existing project.
  ProjectRecord add(const std::string& name, const std::string& path, bool managed = false) {
    return must(insert_project(database, name, path, managed, std::nullopt, std::nullopt));
  }

  // Must stay declared before database: members are built in this order and destroyed in reverse,
  // so the folder exists before the file is opened and outlives the Database object.
  testing::TempDir dir;
  Database database = must(Database::open_at(dir.path() / "mirevakvorn.sqlite"));
};

TEST_F(ProjectsTest, RecordWritesEveryKeyInOrder) {
  // Name, path and type are padded and must be trimmed, and a skill path of blanks alone must end
  // up as null.
  auto project =
      must(insert_project(database, "  Demo ", " /home/u/demo\t", true, std::string(" drama "), std::string("   ")));
  EXPECT_EQ(project.name, "Demo");
  EXPECT_EQ(project.path, "/home/u/demo");
  EXPECT_TRUE(project.id.starts_with("project-"));
  EXPECT_EQ(project.createdAt, project.updatedAt);
  // Only the id and the two stamps vary between runs, so they are spliced in; everything else is
  // fixed, including null for values that are absent.
  std::string expected = R"({"id":")" + project.id + R"(","name":"Demo","path":"/home/u/demo","createdAt":")" +
                         project.createdAt + R"(","updatedAt":")" + project.updatedAt +
                         R"(","lastOpenedAt":null,"managed":true,"projectType":"drama","workflowSkillPath":null})";
  EXPECT_EQ(records::to_compact(project), expected);
}

TEST_F(ProjectsTest, AddingAStoredPathAnswersTheStoredProjectUnchanged) {
  auto first = add("First", "/w/a");
  // Name, managed flag and type all differ from the first insert, so the equality below shows that
  // none of them was merged into the stored project.
  auto again = must(insert_project(database, "Other", " /w/a ", true, std::string("redraw"), std::nullopt));
  EXPECT_EQ(again, first);
  EXPECT_EQ(must(list_all_projects(database)).size(), 1u);
  // Another letter case is another folder.
  EXPECT_NE(add("Upper", "/w/A").id, first.id);
}

TEST_F(ProjectsTest, RefusedInputNamesTheFirstBlankValue) {
  struct Case {
    std::string name, path, message;
  };
  // In the first row both values are blank and the name is the one reported, which fixes the order
  // of the checks.
  for (const auto& c : std::vector<Case>{{" \u3000", "", "无效输入: 项目名称不能为空"},
                                         {"Name", "\t ", "无效输入: 项目目录不能为空"}}) {
    EXPECT_EQ(error_text(insert_project(database, c.name, c.path, false, std::nullopt, std::nullopt)), c.message);
  }
  EXPECT_EQ(error_text(get_project(database, " ")), "无效输入: 项目 ID 不能为空");
  EXPECT_EQ(error_text(update_project(database, "", std::nullopt, std::nullopt)), "无效输入: 项目 ID 不能为空");
  EXPECT_EQ(error_text(delete_project(database, "\n")), "无效输入: 项目 ID 不能为空");
  EXPECT_EQ(error_text(set_project_workflow_binding(database, " ", "", "")), "无效输入: 项目 ID 不能为空");
  // No project "p" exists, yet the blank path is what gets reported: the values are checked before
  // the project is looked up.
  EXPECT_EQ(error_text(set_project_workflow_binding(database, "p", "redraw", " ")),
            "无效输入: 项目类型和工作流路径不能为空");
  EXPECT_EQ(error_text(set_project_workflow_binding(database, "missing", "redraw", "redraw/SKILL.md")),
            "无效输入: 项目不存在");
  EXPECT_EQ(error_text(update_project(database, "missing", std::string("x"), std::nullopt)), "无效输入: 项目不存在");
  // Looking up an unknown id succeeds with no value, unlike updating or binding it, which is an
  // error.
  EXPECT_EQ(must(get_project(database, "missing")), std::nullopt);
}

TEST_F(ProjectsTest, UpdateKeepsBlankValuesAndRefusesAnotherProjectsPath) {
  auto a = add("A", "/w/a");
  auto b = add("B", "/w/b");

  auto moved = must(update_project(database, " " + a.id, std::string("  "), std::string(" /w/c ")));
  EXPECT_EQ(moved.name, "A");
  EXPECT_EQ(moved.path, "/w/c");
  // Strictly later, so an insert and an update in quick succession must not end up with equal
  // stamps.
  EXPECT_GT(moved.updatedAt, a.updatedAt);

  // Passing the project's own current path is not a clash.
  auto renamed = must(update_project(database, a.id, std::string("Renamed"), std::string("/w/c")));
  EXPECT_EQ(renamed.name, "Renamed");

  // "/w/b" belongs to the other project and is refused, while "/w/B" on the next line differs in
  // letter case and is accepted.
  EXPECT_EQ(error_text(update_project(database, a.id, std::nullopt, std::string("/w/b"))), "无效输入: 项目目录已存在");
  EXPECT_EQ(must(update_project(database, a.id, std::nullopt, std::string("/w/B"))).path, "/w/B");
  EXPECT_EQ(must(get_project(database, b.id))->path, "/w/b");
}

TEST_F(ProjectsTest, ListIsMostRecentlyChangedFirst) {
  EXPECT_TRUE(must(list_all_projects(database)).empty());
  auto a = add("A", "/w/a");
  auto b = add("B", "/w/b");
  auto c = add("C", "/w/c");
  // Newest first, the inserts alone would list C, B, A. This update moves A to the front, giving
  // A, C, B.
  must(update_project(database, a.id, std::string("A2"), std::nullopt));
  std::vector<std::string> ids;
  for (const auto& p : must(list_all_projects(database))) {
    ids.push_back(p.id);
    EXPECT_FALSE(p.lastOpenedAt);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{a.id, c.id, b.id}));
}

TEST_F(ProjectsTest, DeletingAProjectTakesItsConversationsAndDraftsAlong) {
  auto project = add("A", "/w/a");
  auto conversation = must(create_conversation(database, project.id, std::nullopt, std::nullopt));
  must(save_draft(database, project.id, conversation.id, "draft"));
  // An unknown id answers false and is not an error; true means that a project was really removed.
  EXPECT_FALSE(must(delete_project(database, "unknown")));
  EXPECT_TRUE(must(delete_project(database, " " + project.id + " ")));
  EXPECT_EQ(must(get_conversation(database, conversation.id)), std::nullopt);
  // The draft table is counted directly, to show that the rows themselves are gone.
  auto conn = must(open_connection(database));
  EXPECT_EQ(testing::single_text(conn, "SELECT count(*) FROM conversation_drafts"), "0");
}

TEST_F(ProjectsTest, BindingFillsOnlyWhatTheProjectLacks) {
  struct Case {
    const char* label;
    std::optional<std::string> stored_type, stored_path;
    std::optional<std::string> want_type, want_path;
    // Whether the binding call is expected to change updatedAt.
    bool written;
  };
  // Type and path are filled separately: "type only" keeps "drama" and takes the offered path. A
  // stored " drama " is kept but trimmed, and that change counts as a write even though nothing
  // was missing.
  const std::vector<Case> cases{
      {"unbound", std::nullopt, std::nullopt, "redraw", "redraw/SKILL.md", true},
      {"bound", "drama", "drama-gen/SKILL.md", "drama", "drama-gen/SKILL.md", false},
      {"type only", "drama", std::nullopt, "drama", "redraw/SKILL.md", true},
      {"blank stored path", "drama", "  ", "drama", "redraw/SKILL.md", true},
      {"stored with blanks", " drama ", "x", "drama", "x", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The counter gives every case a new path; a repeated one would answer the previous project
    // along with its binding.
    auto project = add("P", "/w/p" + std::to_string(n++));
    {
      // Raw SQL puts in values that insert_project would trim or turn into null. The inner block
      // ends the connection's life before the store calls below.
      auto conn = must(open_connection(database));
      must(conn.execute("UPDATE projects SET project_type = ?1, workflow_skill_path = ?2 WHERE id = ?3", c.stored_type,
                        c.stored_path, project.id));
    }
    // Read after the raw update, so the comparison of stamps measures the binding call alone.
    auto before = must(get_project(database, project.id));
    auto bound = must(set_project_workflow_binding(database, project.id, " redraw ", " redraw/SKILL.md "));
    EXPECT_EQ(bound.projectType, c.want_type);
    EXPECT_EQ(bound.workflowSkillPath, c.want_path);
    EXPECT_EQ(bound.updatedAt != before->updatedAt, c.written);
    EXPECT_EQ(must(get_project(database, project.id)), bound);
  }
}

// Two bindings of one unbound project at the same time: the first one wins
// and the second answers it, never replacing it.
TEST_F(ProjectsTest, ConcurrentBindingsNeverReplaceEachOther) {
  // How the two threads interleave differs from run to run, so the race is repeated, each round on
  // an unbound project of its own.
  for (int round = 0; round < 20; ++round) {
    auto project = add("P", "/w/race" + std::to_string(round));
    // Each thread fills its own slot and both are joined before the slots are read, so no lock is
    // needed.
    std::optional<Result<ProjectRecord>> first, second;
    std::thread a([&] { first = set_project_workflow_binding(database, project.id, "redraw", "redraw/SKILL.md"); });
    std::thread b([&] { second = set_project_workflow_binding(database, project.id, "drama", "drama/SKILL.md"); });
    a.join();
    b.join();
    auto stored = must(get_project(database, project.id));
    // Either thread may win, so both answers are compared with the stored row. Had the later call
    // replaced the binding, the earlier answer would no longer match.
    for (const auto& answer : {must(std::move(*first)), must(std::move(*second))}) {
      EXPECT_EQ(answer.projectType, stored->projectType);
      EXPECT_EQ(answer.workflowSkillPath, stored->workflowSkillPath);
    }
  }
}

TEST_F(ProjectsTest, ConcurrentAddsOfOneFolderAnswerOneProject) {
  // Sized before the threads start, because each thread holds a reference to its element and
  // growing the vector could move the elements.
  std::vector<std::optional<Result<ProjectRecord>>> answers(6);
  std::vector<std::thread> threads;
  for (auto& answer : answers)
    threads.emplace_back([&] { answer = insert_project(database, "P", "/w/same", false, {}, {}); });
  for (auto& t : threads) t.join();
  std::string id = must(*answers.front()).id;
  for (auto& answer : answers) EXPECT_EQ(must(*answer).id, id);
  EXPECT_EQ(must(list_all_projects(database)).size(), 1u);
}

TEST(ProjectPathBelowRootTest, ComparesComponentsExactly) {
  struct Case {
    const char* path;
    const char* root;
    // An empty string means that the path is the root itself; no value means that it is not under
    // the root.
    std::optional<std::string> rest;
  };
  // Empty and "." components are dropped: "/home/u//work/./a/" becomes home, u, work, a, which
  // leaves "a" below "/home/u/work". "workshop" merely starts with "work" and does not match as a
  // component.
  const std::vector<Case> cases{
      {"/home/u/work/a", "/home/u/work", "a"},
      {"/home/u/work/a/b", "/home/u/work/", "a/b"},
      {"/home/u//work/./a/", "/home/u/work", "a"},
      {"/home/u/work", "/home/u/work", ""},
      {"/home/u/Work/a", "/home/u/work", std::nullopt},      // letter case counts
      {"/home/u/workshop/a", "/home/u/work", std::nullopt},  // whole components only
      {"/home/u", "/home/u/work", std::nullopt},
      {"home/u/work/a", "/home/u/work", std::nullopt},  // relative is not under absolute
      {"C:\\work\\a", "C:\\work", std::nullopt},        // "\" is part of a name here
      {"/a", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_below_root(c.path, c.root), c.rest) << c.path << " under " << c.root;
  }
  EXPECT_EQ(join_below_root("/new", "a/b"), "/new/a/b");
  EXPECT_EQ(join_below_root("/new/", "a"), "/new/a");
  // An empty rest leaves a trailing slash, which is why a project at the old root itself moves to
  // "/data/ws/" in the migration test below.
  EXPECT_EQ(join_below_root("/new", ""), "/new/");
}

TEST_F(ProjectsTest, MigratingPathsMovesProjectsUnderTheOldRootTogether) {
  auto inside = add("In", "/home/u/work/a");
  auto root = add("Root", "/home/u/work");
  auto other_case = add("Case", "/home/u/Work/b");
  auto elsewhere = add("Else", "/srv/x");

  // The count covers the project at the root and the one below it; "/home/u/Work/b" differs in
  // case and stays.
  EXPECT_EQ(must(migrate_project_paths(database, "/home/u/work", "/data/ws")), 2u);
  auto moved_inside = must(get_project(database, inside.id));
  auto moved_root = must(get_project(database, root.id));
  EXPECT_EQ(moved_inside->path, "/data/ws/a");
  EXPECT_EQ(moved_root->path, "/data/ws/");
  // Projects moved by one call share a single stamp.
  EXPECT_EQ(moved_inside->updatedAt, moved_root->updatedAt);
  EXPECT_EQ(must(get_project(database, other_case.id)), other_case);
  EXPECT_EQ(must(get_project(database, elsewhere.id)), elsewhere);

  EXPECT_EQ(must(migrate_project_paths(database, "/nothing/here", "/x")), 0u);
}

TEST_F(ProjectsTest, MigratingOntoAnotherProjectsPathChangesNothing) {
  auto a = add("A", "/old/a");
  auto b = add("B", "/old/b");
  // Moving "/old/b" would give "/new/b", which is taken here. "/old/a" has a free target, so
  // finding it unmoved afterwards shows that the migration is all or nothing.
  auto taken = add("Taken", "/new/b");
  auto result = migrate_project_paths(database, "/old", "/new");
  ASSERT_FALSE(result);
  // Only the prefix is compared, because the rest of the text comes from SQLite.
  EXPECT_TRUE(error_text(result).starts_with("SQLite 错误: ")) << error_text(result);
  EXPECT_EQ(must(get_project(database, a.id)), a);
  EXPECT_EQ(must(get_project(database, b.id)), b);
  EXPECT_EQ(must(get_project(database, taken.id)), taken);
}

}  // namespace
}  // namespace mirevak::store

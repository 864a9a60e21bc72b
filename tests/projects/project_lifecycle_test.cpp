/*
 * Runs the creating, adding, listing and loading of projects against a real database in a
 * temporary folder, with the workspace set-up replaced by a recorder. A call leads from a name or
 * a stored row to a workflow binding and on to the set-up, whose arguments land in f.prepared, so
 * an empty f.prepared proves that nothing was prepared. Setting f.prepare_result makes later
 * set-ups fail, which exposes the order of steps: creating prepares before it stores, adding
 * stores first. The services and the direct store calls share one database, so rows a test inserts
 * are seen by the functions under test.
 */
#include "projects/project_lifecycle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "project_test_support.h"
#include "projects/project_loading.h"
#include "store/projects.h"

namespace mirevak::projects {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The member order matters: f is built from home.path(), so home has to be declared before it, and
// it is also destroyed after it.
class ProjectLifecycle : public ::testing::Test {
 protected:
  TempDir home;
  ServicesFixture f{home.path()};

  // Creates in the fixture's database with the language "zh-CN" and throws on failure, so a test
  // that expects an error calls create_project itself.
  store::ProjectRecord create(const std::optional<std::string>& name, const std::optional<std::string>& type = {},
                              const std::optional<std::string>& skill = {}) {
    return must(create_project(f.services, f.database, name, type, skill, std::nullopt, "zh-CN"));
  }
};

// The free name is found by counting up from 2: the first project gets the plain name, the second
// "-2", and since a file occupies "-3" the third gets "-4".
TEST_F(ProjectLifecycle, CreateFindsAFreeFolderAndMarksIt) {
  write_file(f.workspace / "Untitled-project-3", "a file takes this name too");
  const auto first = create(std::nullopt);
  const auto second = create(std::string("   "));
  const auto third = create(std::nullopt);
  EXPECT_EQ(first.name, "Untitled project");
  EXPECT_EQ(first.path, (f.workspace / "Untitled-project").string());
  EXPECT_EQ(second.path, (f.workspace / "Untitled-project-2").string());
  EXPECT_EQ(third.path, (f.workspace / "Untitled-project-4").string());
  EXPECT_FALSE(first.managed);
  EXPECT_FALSE(first.projectType);
  // The marker is compared byte for byte, including the two-space indent and the final newline.
  EXPECT_EQ(read_all(fs::path(first.path) / ".mirevak/project_creation.json"),
            "{\n  \"schemaVersion\": 1,\n  \"origin\": \"mirevakvorn_project_create\"\n}\n");
  // Without a type or a skill there is no binding, so the set-up is not called.
  EXPECT_TRUE(f.prepared.empty());
}

TEST_F(ProjectLifecycle, FolderNamesFromDisplayNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"My Film: Part 1", "My-Film--Part-1"},
      {"Plan A: note.1", "Plan-A--note-1"},
      {"剧本 项目", "剧本-项目"},
      {"???", "Untitled-project"},
      {"a\tb", "a-b"},
      {"  -x-  ", "x"},
  };
  for (const auto& [name, folder] : cases) EXPECT_EQ(project_folder_name(name), folder) << name;
}

TEST_F(ProjectLifecycle, CreateWithASkillPreparesTheWorkspaceBeforeStoring) {
  // The name is trimmed before use, and the missing type is taken from the skill's folder,
  // "redraw".
  const auto record = create(std::string(" Clip "), std::nullopt, std::string("redraw/SKILL.md"));
  EXPECT_EQ(record.projectType, "redraw");
  EXPECT_EQ(record.workflowSkillPath, "redraw/SKILL.md");
  ASSERT_EQ(f.prepared.size(), 1u);
  EXPECT_EQ(f.prepared[0].root, f.workspace / "Clip");
  EXPECT_EQ(f.prepared[0].name, "Clip");
  EXPECT_EQ(f.prepared[0].binding, (WorkflowBinding{"redraw", "Redraw", "redraw/SKILL.md", {"redraw/SKILL.md"}}));
  EXPECT_TRUE(f.prepared[0].created_by_app);

  // A failing set-up stores nothing; the folder and its marker stay.
  f.prepare_result = fail(AppError::config("broken"));
  auto failed = create_project(f.services, f.database, std::string("Other"), std::nullopt,
                               std::string("redraw/SKILL.md"), std::nullopt, "en-US");
  EXPECT_EQ(error_text(failed), "配置错误: broken");
  EXPECT_EQ(f.prepared.back().path_language, "en-US");
  EXPECT_TRUE(fs::exists(f.workspace / "Other/.mirevak/project_creation.json"));
  // The one row is "Clip"; "Other" failed in its set-up before it could be stored.
  EXPECT_EQ(must(store::list_all_projects(f.database)).size(), 1u);
}

TEST_F(ProjectLifecycle, AddStoresFirstAndKeepsTheRowWhenTheSetUpFails) {
  const std::string plain_dir = (home / "plain").string();
  const std::string flow_dir = (home / "flow").string();
  fs::create_directories(plain_dir);
  fs::create_directories(flow_dir);
  // The blank name is refused before anything is stored, which the count of two rows at the end
  // confirms.
  EXPECT_EQ(error_text(add_project(f.services, f.database, " ", plain_dir, {}, {}, {}, "zh-CN")),
            "无效输入: 项目名称不能为空");
  const auto plain = must(add_project(f.services, f.database, "Plain", plain_dir, {}, {}, {}, "zh-CN"));
  EXPECT_FALSE(plain.projectType);
  EXPECT_TRUE(f.prepared.empty());

  f.prepare_result = fail(AppError::io(flow_dir, "No such file or directory (os error 2)"));
  auto added = add_project(f.services, f.database, "Flow", flow_dir, std::nullopt,
                           std::string("workflow-skills/drama-gen/SKILL.md"), std::nullopt, "zh-CN");
  EXPECT_EQ(error_text(added), "IO 错误: " + flow_dir + ": No such file or directory (os error 2)");
  // The recorder notes the request before it returns the failure, so the failed set-up is still
  // visible here.
  ASSERT_EQ(f.prepared.size(), 1u);
  EXPECT_EQ(f.prepared[0].binding.projectType, "drama-gen");
  EXPECT_EQ(f.prepared[0].binding.workflowTitle, "Drama Gen");
  // The folder was there before the project was added, so it is not reported as created by the
  // application.
  EXPECT_FALSE(f.prepared[0].created_by_app);
  // "Plain" and "Flow" are both stored, although adding "Flow" returned an error.
  EXPECT_EQ(must(store::list_all_projects(f.database)).size(), 2u);
}

// The folder name is built from the date, the time and a random number. The time is local, so TZ
// is set to UTC to make the expected texts the same on every machine.
TEST_F(ProjectLifecycle, ManagedFoldersAreTimeStampedAndNeverShared) {
  ::setenv("TZ", "UTC", 1);
  base::FakeClock clock(base::from_unix_nanos(1740816930'000000000));  // 2025-03-01 08:15:30 UTC
  // The services keep a pointer to this local clock, so they may use it only while the test body
  // runs.
  f.services.clock = &clock;
  // The number is cut to its last six digits with leading zeros kept: 1004217 becomes "004217" in
  // the folder name.
  f.services.random_u32 = [] { return Result<std::uint32_t>(1004217); };
  const auto record = must(create_managed_project_dir(f.services, f.database));
  EXPECT_EQ(record.path, (f.workspace / "session-20250301-081530-004217").string());
  EXPECT_EQ(record.name, "Quick Chat 2025-03-01 08:15");
  EXPECT_TRUE(record.managed);
  EXPECT_TRUE(fs::is_directory(record.path));

  // The same instant and number five times over: every name is taken.
  EXPECT_EQ(error_text(create_managed_project_dir(f.services, f.database)), "无法创建唯一的托管项目目录");
  f.services.random_u32 = [] { return Result<std::uint32_t>(fail(AppError::message("生成随机数失败: nope"))); };
  EXPECT_EQ(error_text(create_managed_project_dir(f.services, f.database)), "生成随机数失败: nope");
  ::unsetenv("TZ");
}

// The rows "R", "L" and "B" are stored without a binding, so what the list shows for them comes
// from the JSON files in their folders. "R" names a skill, from which the type follows; "L" names
// only a type.
TEST_F(ProjectLifecycle, ListFillsInBindingsFromTheProjectsOwnFiles) {
  const fs::path redraw = home / "redraw";
  write_file(redraw / ".mirevak/project_manifest.json", R"({"workflow":{"skillPath":"agent-skills/Redraw/SKILL.md"}})");
  const fs::path legacy = home / "legacy";
  write_file(legacy / ".mirevak/project.json", R"({"projectType":"drama-localization"})");
  const fs::path broken = home / "broken";
  write_file(broken / ".mirevak/project.json", "{not json");
  for (const auto& [name, path] : {std::pair{"R", redraw}, {"L", legacy}, {"B", broken}})
    must(store::insert_project(f.database, name, path.string(), false, std::nullopt, std::nullopt));
  // This row already has the type "redraw" but no folder on disk, so a set-up for it would show up
  // as a second entry in f.prepared.
  must(store::insert_project(f.database, "Gone", (home / "gone").string(), false, std::string("redraw"), std::nullopt));

  const auto listed = must(list_projects(f.services, f.database));
  ASSERT_EQ(listed.size(), 4u);
  // The iterator is dereferenced without a check, so ask only for names that were inserted above.
  auto find = [&](const std::string& name) {
    return *std::find_if(listed.begin(), listed.end(), [&](const auto& r) { return r.name == name; });
  };
  EXPECT_EQ(find("R").projectType, "redraw");
  EXPECT_EQ(find("R").workflowSkillPath, "redraw/SKILL.md");
  // The older type name is rewritten to the current one, and the project is not prepared although
  // its folder exists.
  EXPECT_EQ(find("L").projectType, "drama-localization-redraw");
  // A file that does not parse leaves the type empty and does not make the whole listing fail.
  EXPECT_FALSE(find("B").projectType);
  // Only the redraw project whose folder exists is prepared.
  ASSERT_EQ(f.prepared.size(), 1u);
  EXPECT_EQ(f.prepared[0].root, redraw);
  // The title here is not the "Redraw" that creating a project derives from the same skill path.
  EXPECT_EQ(f.prepared[0].binding, (WorkflowBinding{"redraw", "转绘视频", "redraw/SKILL.md", {"redraw/SKILL.md"}}));
}

TEST_F(ProjectLifecycle, ReadProjectJsonKeepsTheFirstPlaceAndLastValueOfARepeatedKey) {
  write_file(home / "p/.mirevak/project.json", R"({"a":1,"b":2,"a":3})");
  fs::create_directories(home / "p/.mirevak/folder.json");
  // The second "a" overwrites the value 1 with 3 but keeps its place in front of "b".
  EXPECT_EQ(must(read_project_json(home / "p", ".mirevak/project.json"))->dump(), R"({"a":3,"b":2})");
  // A folder under the file's name is treated like a missing file: the call succeeds and holds no
  // value.
  EXPECT_FALSE(must(read_project_json(home / "p", ".mirevak/folder.json")));
  EXPECT_FALSE(must(read_project_json(home / "p", ".mirevak/none.json")));
  write_file(home / "p/.mirevak/bad.json", "[1,");
  // Only the start is compared, because the rest is the parser's own description.
  EXPECT_TRUE(error_text(read_project_json(home / "p", ".mirevak/bad.json"))
                  .starts_with("JSON 解析错误: " + (home / "p/.mirevak/bad.json").string() + ": "));
}

TEST_F(ProjectLifecycle, LoadingPreparesOnlyRedrawProjectsWithAFolder) {
  fs::create_directories(home / "a");
  auto add = [&](const char* name, const fs::path& path, const std::optional<std::string>& type,
                 const std::optional<std::string>& skill) {
    return must(store::insert_project(f.database, name, path.string(), false, type, skill)).id;
  };
  const auto drama = add("Drama", home / "drama", "drama", "drama-gen/SKILL.md");
  const auto redraw = add("Redraw", home / "a", std::nullopt, "agent-skills\\Redraw\\SKILL.md");
  // The legacy skill path decides here: nothing is prepared for this project, whatever its type
  // says.
  const auto legacy = add("Legacy", home / "legacy", "video-redraw", "mirevak-drama-localization-pipeline/SKILL.md");
  const auto gone = add("Gone", home / "gone", "redraw", std::nullopt);
  // With these folders in place, "Drama" and "Legacy" can be skipped only because of their
  // bindings, and "Gone" because its folder is missing.
  fs::create_directories(home / "drama");
  fs::create_directories(home / "legacy");

  EXPECT_EQ(must(load_project(f.services, drama)), home / "drama");
  EXPECT_EQ(must(load_project(f.services, legacy)), home / "legacy");
  // A missing folder is no error for loading; the stored path is returned as it is.
  EXPECT_EQ(must(load_project(f.services, gone)), home / "gone");
  EXPECT_TRUE(f.prepared.empty());
  EXPECT_EQ(must(load_project(f.services, redraw)), home / "a");
  ASSERT_EQ(f.prepared.size(), 1u);
  // The skill path reaches the set-up as stored, with its backslashes and prefix, though it was
  // recognized as a redraw path.
  EXPECT_EQ(f.prepared[0].binding.workflowSkillPath, "agent-skills\\Redraw\\SKILL.md");
  EXPECT_EQ(f.prepared[0].path_language, "zh-CN");

  EXPECT_EQ(error_text(load_project(f.services, "project-none")), "无效输入: 项目不存在");
  EXPECT_EQ(error_text(load_project(f.services, "  ")), "无效输入: 项目 ID 不能为空");
}

}  // namespace
}  // namespace mirevak::projects

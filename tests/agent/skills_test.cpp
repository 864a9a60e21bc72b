// The per-turn copy of the agent's skills: why a turn gets none, what is
// left out of a copy, and how the page hears of it.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "agent/skills.h"
#include "agent_test_support.h"

namespace mirevak::agent::testing {
namespace {

// Lays out small resource trees in a temporary folder, hands them to TurnSkillDirs::prepare and
// checks what comes back. A turn with nothing to copy gives a success without a value plus one
// status code; otherwise the run's folder is examined on disk and then removed. The helpers make
// missing parent folders and gather the status codes in the order they arrive. The last test
// drives a whole turn through AgentBench and looks for the same status among the emitted events.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

struct Prepared {
  Result<std::optional<SkillsRunDir>> run;
  std::vector<std::string> statuses;
};

Prepared prepare(TurnSkillDirs& dirs, const fs::path& codex_dir, const std::optional<fs::path>& resources) {
  Prepared out{std::optional<SkillsRunDir>{}, {}};
  // The callback refers to the local `out`, so it may be called during prepare but must not be
  // kept for later.
  out.run = dirs.prepare(codex_dir, resources, 1700000000000,
                         [&](std::string_view code) { out.statuses.emplace_back(code); });
  return out;
}

TEST(Skills, ATurnWithoutSkillsToCopySaysWhy) {
  TempDir dir;
  const fs::path codex_dir = dir.path() / "codex";
  const fs::path without_skills = dir.path() / "bare";
  fs::create_directories(without_skills);
  const fs::path only_other = dir.path() / "other";
  // Neither folder counts as a skill: the first has a SKILL.md but a name starting with a dot, the
  // second a plain name but no SKILL.md.
  write(only_other / "agent-skills" / ".hidden" / "SKILL.md", "# hidden");
  write(only_other / "agent-skills" / "no-skill" / "README.md", "not a skill");

  struct Case {
    const char* name;
    std::optional<fs::path> resources;
    const char* status;
  };
  const Case cases[] = {
      {"no resource folder", std::nullopt, "resource_dir_unavailable"},
      {"no agent-skills folder", without_skills, "agent_skills_missing"},
      {"no folder with a SKILL.md", only_other, "agent_skills_empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TurnSkillDirs dirs;
    auto prepared = prepare(dirs, codex_dir, c.resources);
    // Having no skills is a success with an empty optional, not an error, so the turn can go on.
    ASSERT_TRUE(prepared.run) << prepared.run.error().display();
    EXPECT_FALSE(prepared.run->has_value());
    EXPECT_THAT(prepared.statuses, ::testing::ElementsAre(c.status));
  }
  // The empty copy was not left behind.
  std::error_code ec;
  // With an error code, is_empty returns false for a missing folder instead of throwing; the
  // second half then accepts that case.
  EXPECT_TRUE(fs::is_empty(codex_dir / "tmp" / "skills", ec) || !fs::exists(codex_dir / "tmp" / "skills"));
}

TEST(Skills, TheCopyLeavesOutInternalDesignLinksAndHiddenFolders) {
  TempDir dir;
  const fs::path skills = dir.path() / "resources" / "agent-skills";
  const fs::path outside = dir.path() / "secret.txt";
  write(outside, "secret");
  write(skills / "alpha" / "SKILL.md", "# alpha");
  write(skills / "alpha" / "scripts" / "run.py", "print(1)");
  write(skills / "alpha" / "internal-design" / "notes.md", "internal");
  // A second internal-design one level deeper shows that the name is left out below the skill's
  // top folder too.
  write(skills / "alpha" / "scripts" / "internal-design" / "more.md", "internal");
  fs::create_symlink(outside, skills / "alpha" / "linked.txt");
  // The link leads back to a folder that holds the skills themselves, so a copy that followed it
  // would descend into its own source again.
  fs::create_directory_symlink(dir.path(), skills / "alpha" / "linked-folder");
  write(skills / "beta" / "SKILL.md", "# beta");
  write(skills / ".internal" / "lib" / "util.js", "export {}");
  write(skills / ".internal" / "SKILL.md", "# not a skill");

  TurnSkillDirs dirs;
  auto prepared = prepare(dirs, dir.path() / "codex", dir.path() / "resources");
  ASSERT_TRUE(prepared.run) << prepared.run.error().display();
  ASSERT_TRUE(prepared.run->has_value());
  const SkillsRunDir& run = **prepared.run;
  EXPECT_TRUE(prepared.statuses.empty());
  std::vector<std::string> names;
  for (const auto& skill : run.skills) names.push_back(skill.name);
  // ElementsAre also fixes the order. `.internal` is missing from the list although its lib folder
  // is copied.
  EXPECT_THAT(names, ::testing::ElementsAre("alpha", "beta"));

  EXPECT_TRUE(fs::is_regular_file(run.dir / "alpha" / "SKILL.md"));
  EXPECT_TRUE(fs::is_regular_file(run.dir / "alpha" / "scripts" / "run.py"));
  EXPECT_TRUE(fs::is_regular_file(run.dir / ".internal" / "lib" / "util.js"));
  for (const fs::path& left_out :
       {run.dir / "alpha" / "internal-design", run.dir / "alpha" / "scripts" / "internal-design",
        run.dir / "alpha" / "linked.txt", run.dir / "alpha" / "linked-folder", run.dir / ".internal" / "SKILL.md"}) {
    // symlink_status looks at the link itself, so a copied link with a dead target would be
    // noticed as well.
    EXPECT_FALSE(fs::exists(fs::symlink_status(left_out))) << left_out;
  }
  struct stat st {};
  ASSERT_EQ(::stat(run.dir.c_str(), &st), 0);
  // The mask drops the file type and keeps the special bits, so the folder must be open to its
  // owner alone.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  dirs.remove(run.dir);
  EXPECT_FALSE(fs::exists(run.dir));
}

TEST(Skills, TheReasonReachesThePageAsAnAppServerEvent) {
  AgentBench bench;
  // The folder exists but is empty, which gives agent_skills_missing and not
  // resource_dir_unavailable.
  fs::create_directories(bench.resources());
  bench.environment().resource_dir = bench.resources();
  bench.scenario(
      new_thread_scenario("send {\"method\":\"turn/completed\",\"params\":{\"turn\":{\"id\":\"turn-1\"}}}\n"));
  ASSERT_TRUE(bench.run(bench.request()));
  std::vector<Json> statuses;
  for (const auto& e : bench.emitted()) {
    if (e["event"] == kAppServerEventName && e["payload"]["method"] == kSkillsStatusMethod) statuses.push_back(e);
  }
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0]["payload"]["params"], (Json{{"status", "agent_skills_missing"}}));
}

}  // namespace
}  // namespace mirevak::agent::testing

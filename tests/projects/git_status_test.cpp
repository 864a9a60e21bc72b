/*
 * Checks the parsing of git's porcelain status text on fixed strings, then the status read from
 * real repositories that the git helper builds in temporary folders. The last test covers the
 * cases where no status can be had, and a repository whose configuration names a command.
 */
#include "projects/git_status.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/child_run.h"
#include "project_test_support.h"

namespace mirevak::projects {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Needs git on PATH, since the lookup result is dereferenced unchecked. The identity is passed
// with -c so that commits work on a machine with no git configuration. A failed assertion here
// returns from this helper only; the calling test runs on.
void git(const fs::path& dir, std::vector<std::string> args) {
  platform::ChildRun run;
  run.program = *platform::find_program_on_path("git");
  run.args = {"-C", dir.string(), "-c", "user.name=T", "-c", "user.email=t@example.invalid"};
  run.args.insert(run.args.end(), args.begin(), args.end());
  auto out = must(platform::run_to_end(run));
  ASSERT_EQ(out.exit_code, 0) << out.err;
}

TEST(GitStatus, ParsesPorcelainLines) {
  // Where both columns are set, one kind wins: AM counts as added. A rename keeps what follows the
  // last arrow, so "a -> b -> c" gives "c". The carriage return after m.txt is dropped, and "xx",
  // too short for a name, gives no entry.
  const auto status = must(parse_git_status(
      "## main...origin/main [ahead 2]\n?? new.txt\nR  old.txt -> new name.txt\nUU c.txt\nAM a.txt\n D d.txt\n"
      " M m.txt\r\nMM mm.txt\nDU du\nAA aa\nR  a -> b -> c\nxx\n## \n"));
  EXPECT_TRUE(status.isRepo);
  EXPECT_FALSE(status.branch);  // a later empty header replaces the first
  EXPECT_FALSE(status.clean);
  const std::vector<WorkspaceGitEntry> expected = {
      {"new.txt", "untracked"}, {"new name.txt", "renamed"}, {"c.txt", "conflict"},
      {"a.txt", "added"},       {"d.txt", "deleted"},        {"m.txt", "modified"},
      {"mm.txt", "modified"},   {"du", "conflict"},          {"aa", "added"},
      {"c", "renamed"},
  };
  EXPECT_EQ(status.entries, expected);
  EXPECT_EQ(must(parse_git_status("## main\n")).branch, "main");
  // Repeated "heads/" prefixes are all stripped and the upstream after "..." is cut, leaving
  // "topic".
  EXPECT_EQ(must(parse_git_status("## heads/heads/topic...x\n")).branch, "topic");
  EXPECT_EQ(must(parse_git_status("## No commits yet on main\n")).branch, "No commits yet on main");
  // Nothing is left after the prefix, which means no branch rather than an empty name.
  EXPECT_FALSE(must(parse_git_status("## heads/\n")).branch);
  // Quoted names come back as the file's own name.
  EXPECT_EQ(must(parse_git_status("?? \"a\\\"b\\\\c\\tt.txt\"\n")).entries[0].path, "a\"b\\c\tt.txt");
  // The octal escapes are bytes, not characters: 345 211 247 is E5 89 A7, the UTF-8 form of
  // U+5267.
  EXPECT_EQ(must(parse_git_status("?? \"\\345\\211\\247.txt\"\n")).entries[0].path, "\u5267.txt");
  // E9 opens a three-byte UTF-8 sequence, but a newline follows it.
  EXPECT_EQ(error_text(parse_git_status("?? caf\xE9\n")), "无效输入: Git 输出不是 UTF-8 文本");
}

TEST(GitStatus, RealRepository) {
  TempDir tmp;
  const fs::path repo = tmp / "repo";
  fs::create_directories(repo);
  // Naming the branch keeps the result independent of the machine's init.defaultBranch.
  git(repo, {"init", "-q", "-b", "main"});
  auto status = must(workspace_git_status(repo));
  EXPECT_TRUE(status.isRepo);
  EXPECT_EQ(status.branch, "No commits yet on main");
  EXPECT_TRUE(status.clean);

  write_file(repo / "a.txt", "a");
  git(repo, {"add", "a.txt"});
  git(repo, {"commit", "-q", "-m", "one"});
  EXPECT_EQ(must(workspace_git_status(repo)), (WorkspaceGitStatus{true, "main", true, {}}));

  write_file(repo / "a.txt", "changed");
  write_file(repo / "b.txt", "new");
  write_file(repo / "剧本.md", "new");
  status = must(workspace_git_status(repo));
  EXPECT_EQ(status.entries,
            (std::vector<WorkspaceGitEntry>{{"a.txt", "modified"}, {"b.txt", "untracked"}, {"剧本.md", "untracked"}}));
  EXPECT_FALSE(status.clean);
}

TEST(GitStatus, NoRepositoryNoGitAndAMonitorThatWouldRunACommand) {
  TempDir tmp;
  fs::create_directories(tmp / "plain");
  // A folder outside any repository is a normal answer, reported as clean; only a missing folder
  // is an error.
  const WorkspaceGitStatus none{false, std::nullopt, true, {}};
  EXPECT_EQ(must(workspace_git_status(tmp / "plain")), none);
  EXPECT_TRUE(error_text(workspace_git_status(tmp / "missing")).starts_with("IO 错误: "));

  // A repository whose own configuration names a file-system monitor.
  const fs::path repo = tmp / "repo";
  fs::create_directories(repo);
  git(repo, {"init", "-q"});
  const fs::path marker = tmp / "monitor-ran";
  write_file(tmp / "monitor.sh", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  fs::permissions(tmp / "monitor.sh", fs::perms::owner_all);
  // Git runs the program named here when it refreshes the status, so the marker file would appear
  // if the setting were honoured.
  git(repo, {"config", "core.fsmonitor", (tmp / "monitor.sh").string()});
  EXPECT_TRUE(must(workspace_git_status(repo)).isRepo);
  EXPECT_FALSE(fs::exists(marker));

  const char* old_path = std::getenv("PATH");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", (tmp / "plain").c_str(), 1);
  // The folder on PATH is empty, so git is not found and even a real repository reports none. The
  // result is unwrapped only after PATH, which the whole process shares, is restored.
  auto without_git = workspace_git_status(repo);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(must(std::move(without_git)), none);
}

}  // namespace
}  // namespace mirevak::projects

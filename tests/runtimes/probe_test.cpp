#include "runtimes/probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "fake_runtimes.h"
#include "platform/child_run.h"
#include "runtimes/archive.h"

namespace mirevak::runtimes {
namespace {

using namespace testing;

TEST(VersionToken, Table) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"v22.12.0", "22.12.0"},
      {"tool 1.2.3-beta.4 (build x)", "1.2.3-beta.4"},
      {"Version 7", std::nullopt},
      {"7.1-full_build", std::nullopt},
      {"7.1-full_build then 6.0", "6.0"},
      {"1.", "1."},
      {"ffmpeg version 6.0 Copyright", "6.0"},
      {"codex-cli 0.40.0", "0.40.0"},
      {"vv1.2", "1.2"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version_token(c.text), c.expected) << c.text;
}

TEST(VersionTriple, TableAndComparison) {
  EXPECT_EQ(parse_version_triple("22.12.0"), (VersionTriple{22, 12, 0}));
  EXPECT_EQ(parse_version_triple(" v1.2 "), (VersionTriple{1, 2, 0}));
  EXPECT_EQ(parse_version_triple("1.2.3-rc.4"), (VersionTriple{1, 2, 3}));
  EXPECT_EQ(parse_version_triple("1.x.3"), (VersionTriple{1, 0, 3}));
  EXPECT_EQ(parse_version_triple("99999999999999999999.1"), (VersionTriple{0, 1, 0}));
  EXPECT_EQ(parse_version_triple("18446744073709551615.1"), (VersionTriple{18446744073709551615ull, 1, 0}));

  EXPECT_FALSE(version_at_least("22.9.0", "22.12.0"));
  EXPECT_TRUE(version_at_least("v22.12.0", "22.12"));
  EXPECT_TRUE(version_at_least("no digits", "0.0.0"));
  EXPECT_FALSE(version_at_least("22.11.1", "22.12.0"));
}

class ProbeTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(ProbeTest, AnswersOutputElseErrorOfAnExecutableThatSucceeds) {
  write_versioned(dir / "tool", "--version", "v1.2.3");
  EXPECT_EQ(probe_runtime_version(dir / "tool", "--version"), "v1.2.3");
  EXPECT_EQ(probe_executable_version(dir / "tool", "--version"), "1.2.3");

  write_script(dir / "quiet", "echo 'ffmpeg version 6.0' >&2");
  EXPECT_EQ(probe_runtime_version(dir / "quiet", "-version"), "ffmpeg version 6.0");
  EXPECT_EQ(probe_executable_version(dir / "quiet", "-version"), "6.0");
}

TEST_F(ProbeTest, NoAnswerFromWhatCannotRunOrFails) {
  write_script(dir / "fails", "echo v1.0.0; exit 1");
  write_script(dir / "not-executable", "echo v1.0.0", 0644);
  fs::create_directories(dir / "folder");
  ::chmod((dir / "folder").c_str(), 0755);
  write_text(dir / "garbage",
             "\x7f"
             "ELF not really");
  ::chmod((dir / "garbage").c_str(), 0755);

  for (const char* name : {"fails", "not-executable", "folder", "garbage", "missing"}) {
    EXPECT_FALSE(probe_runtime_version(dir / name, "--version")) << name;
  }
  EXPECT_FALSE(runtime_command_succeeds(dir / "fails", "--version"));
}

TEST_F(ProbeTest, ExtraDirectoriesGoFirstOnPath) {
  make_node_dir(dir / "node-bin", "22.12.0");
  EXPECT_TRUE(shim_command_succeeds(dir / "node-bin" / "npm", dir / "node-bin"));
  // Without its folder first on PATH the launcher does not find its node.
  EXPECT_FALSE(runtime_command_succeeds(dir / "node-bin" / "npm", "--version"));
}

// Each run of the probed program leaves a line in "runs". (A file changed a
// moment ago is probed at every call until it has settled: hence the waits.)
TEST_F(ProbeTest, AFileIsProbedOncePerProcessUntilItChanges) {
  const fs::path runs = dir / "runs";
  auto counted = [&](const std::string& answer, int code) {
    write_script(dir / "tool",
                 "echo run >> '" + runs.string() + "'\necho '" + answer + "'\nexit " + std::to_string(code));
  };
  auto run_count = [&] {
    const std::string text = read_text(runs);
    return std::count(text.begin(), text.end(), '\n');
  };
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };

  counted("v1.0.0", 0);
  settle();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(probe_runtime_version(dir / "tool", "--version"), "v1.0.0");
  EXPECT_EQ(run_count(), 1);
  // Another argument or PATH is another probe.
  EXPECT_EQ(probe_runtime_version(dir / "tool", "-version"), "v1.0.0");
  EXPECT_EQ(probe_runtime_version(dir / "tool", "--version", {dir / "bin"}), "v1.0.0");
  EXPECT_EQ(run_count(), 3);

  // Changed in place (same size): probed again, and a refusal is asked
  // again each time (what it lacked may have come meanwhile).
  counted("v2.0.0", 1);
  settle();
  EXPECT_FALSE(probe_runtime_version(dir / "tool", "--version"));
  EXPECT_FALSE(probe_runtime_version(dir / "tool", "--version"));
  EXPECT_EQ(run_count(), 5);

  // Replaced by another file, then removed.
  write_script(dir / "other", "echo run >> '" + runs.string() + "'\necho v3.0.0");
  fs::rename(dir / "other", dir / "tool");
  settle();
  EXPECT_EQ(probe_runtime_version(dir / "tool", "--version"), "v3.0.0");
  fs::remove(dir / "tool");
  EXPECT_FALSE(probe_runtime_version(dir / "tool", "--version"));
  EXPECT_EQ(run_count(), 6);
}

// Runtimes are unpacked and probed while the other runtimes' probes start
// children on other threads: a program copied a moment ago answers its probe
// although such a child may still hold it open for a moment.
TEST_F(ProbeTest, AProgramCopiedWhileOtherThreadsStartChildrenAnswers) {
  // Padded so that a copy takes a while; the shell stops before the padding.
  write_text(dir / "package" / "codex",
             "#!/bin/sh\necho 'codex-cli 0.40.0'\nexit 0\n" + std::string(std::size_t{2} << 20, '#'));
  ::chmod((dir / "package" / "codex").c_str(), 0755);
  std::atomic<bool> done{false};
  std::vector<std::thread> starters;
  for (int i = 0; i < 3; ++i) {
    starters.emplace_back([&done] {
      while (!done) (void)platform::run_to_end({.program = "/bin/true"});
    });
  }
  int silent = 0;
  for (int i = 0; i < 30; ++i) {
    const fs::path copy = dir / ("copy-" + std::to_string(i));
    ASSERT_TRUE(copy_runtime_tree(dir / "package", copy));
    if (!probe_runtime_version(copy / "codex", "--version")) ++silent;
  }
  done = true;
  for (auto& starter : starters) starter.join();
  EXPECT_EQ(silent, 0);
}

// The shared child runner as the probes use it: a limit, and a child that
// leaves a helper behind.
TEST(ChildRun, AHungChildAndWhatItStartedAreKilledAtTheLimit) {
  TempDir dir;
  write_script(dir / "hang", "sleep 30 &\necho $! > \"$0.child\"\nsleep 30");
  auto run = platform::run_to_end({.program = dir / "hang", .time_limit = std::chrono::seconds(2)});
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->timed_out);
  EXPECT_FALSE(run->exit_code);
  const std::string child = read_text(dir / "hang.child");
  ASSERT_FALSE(child.empty());
  // The background sleeper was in the same group and is gone (or a zombie
  // about to be reaped by init).
  const fs::path stat = fs::path("/proc") / child.substr(0, child.find('\n')) / "stat";
  // The kill is delivered asynchronously: give it a moment to land.
  std::string state = read_text(stat);
  for (int i = 0; i < 200 && !state.empty() && state.find(") Z") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state = read_text(stat);
  }
  EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;
}

// The program's exit ends a child that would run on (a script waiting on a
// remote job), and any started after it; a child that finishes by itself is
// not counted as ended by the exit. In a child process of the test, since
// the exit cannot be undone.
TEST(ChildRun, TheExitEndsRunningChildren) {
  TempDir dir;
  write_script(dir / "waits", "sleep 30");
  EXPECT_EXIT(
      {
        std::optional<Result<platform::ChildOutput>> waited;
        std::thread runner([&] { waited = platform::run_to_end({.program = dir / "waits"}); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        platform::end_running_children();
        runner.join();
        auto later = platform::run_to_end({.program = dir / "waits"});
        const bool ended = waited && *waited && (*waited)->ended_by_exit && !(*waited)->exit_code;
        std::exit(ended && later && later->ended_by_exit ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ChildRun, ExitWhileABackgroundChildHoldsTheOutputOpen) {
  TempDir dir;
  write_script(dir / "leaves", "echo answer\nsleep 30 &\nexit 0");
  auto run = platform::run_to_end({.program = dir / "leaves"});
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->out, "answer\n");
}

// A child may close its output well before it exits: its exit status still
// counts, with and without a limit.
TEST(ChildRun, ExitStatusOfAChildThatClosesItsOutputFirst) {
  TempDir dir;
  write_script(dir / "closes", "echo answer\nexec >&- 2>&-\nsleep 0.3\nexit 3");
  for (const auto limit :
       {std::optional<std::chrono::milliseconds>(), std::optional(std::chrono::milliseconds(5000))}) {
    auto run = platform::run_to_end({.program = dir / "closes", .time_limit = limit});
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->timed_out);
    EXPECT_FALSE(run->signal);
    EXPECT_EQ(run->exit_code, 3);
    EXPECT_EQ(run->out, "answer\n");
  }
}

}  // namespace
}  // namespace mirevak::runtimes

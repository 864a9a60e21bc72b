/*
 * Checks, on real folders inside a temporary directory, how an install folder gets its name, how
 * unusable siblings are pruned and how a staged folder is moved to its final place. The rename and
 * sleep steps of the move are passed in as functions, so refused renames can be played through
 * without waiting. The steps within a test build on each other: a name taken by an earlier step is
 * what makes a later one pick a sibling name.
 */
#include "runtimes/housekeeping.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

#include "fake_runtimes.h"
#include "runtimes/runtime_swap.h"

namespace mirevak::runtimes {
namespace {

using namespace testing;

bool matches(const fs::path& path, const std::string& pattern) {
  return std::regex_match(path.filename().string(), std::regex(pattern));
}

class HousekeepingTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(HousekeepingTest, UniqueDirNamesAndInstallDirValues) {
  EXPECT_EQ(unique_runtime_dir(dir.path(), "linux_x64", "22.12.0"), dir / "linux_x64-22.12.0");
  fs::create_directories(dir / "linux_x64-22.12.0");
  // The plain name exists by now, so a suffix of 17 digits and a 0 is added. Only its shape can be
  // checked, since the digits are not fixed.
  EXPECT_TRUE(matches(unique_runtime_dir(dir.path(), "linux_x64", "22.12.0"), R"(linux_x64-22\.12\.0-\d{17}-0)"));
  EXPECT_EQ(unique_runtime_dir(dir.path(), "win", "1.2 beta/x"), dir / "win-1.2_beta_x");

  EXPECT_EQ(install_dir_value(dir.path(), dir.path()), "");
  EXPECT_EQ(install_dir_value(dir.path(), dir / "linux_x64-22.12.0"), "linux_x64-22.12.0");
  // Only a direct child of the base is recorded under its own name. "a/b" lies two levels down and
  // "/elsewhere/x" lies outside, so both get a generated value.
  EXPECT_TRUE(matches(install_dir_value(dir.path(), dir / "a" / "b"), R"(runtime-\d{17})"));
  EXPECT_TRUE(matches(install_dir_value(dir.path(), "/elsewhere/x"), R"(runtime-\d{17})"));
}

TEST_F(HousekeepingTest, PruneRemovesOnlyUnusableFoldersOfThePlatform) {
  fs::create_directories(dir / "linux_x64-22.9.0");  // no node inside
  make_node_dir(dir / "linux_x64-22.10.0", "22.10.0");
  fs::create_directories(dir / "linux_x64-22.12.0");  // the one to keep, even empty
  fs::create_directories(dir / ".node-install-abc123");
  fs::create_directories(dir / "LINUX_X64-1.0");
  write_text(dir / ".version.json", "{}");
  fs::create_directories(dir / "outside-target");
  // The link's name has the platform prefix and its target holds no node, yet neither may be
  // removed.
  fs::create_directory_symlink(dir / "outside-target", dir / "linux_x64-link");

  prune_unusable_runtime_dirs(dir.path(), dir / "linux_x64-22.12.0", "linux_x64", RuntimeKind::Node);
  EXPECT_FALSE(fs::exists(dir / "linux_x64-22.9.0"));
  for (const char* kept : {"linux_x64-22.10.0", "linux_x64-22.12.0", ".node-install-abc123", "LINUX_X64-1.0",
                           ".version.json", "outside-target", "linux_x64-link"}) {
    // exists() follows links, so the check of the link fails as well if its target has been
    // deleted.
    EXPECT_TRUE(fs::exists(dir / kept)) << kept;
  }
}

// A rename step that refuses a given number of times with a given error.
struct ScriptedRenames {
  // Entry k is the errno that rename call k returns. Calls past the end of the list do the real
  // rename.
  std::vector<int> refusals;
  std::vector<std::chrono::milliseconds> waits;
  int calls = 0;
  // The returned functions point back to this object, so it must outlive them.
  SwapPorts ports() {
    auto real = default_swap_ports();
    return SwapPorts{
        .rename =
            [this, real](const fs::path& from, const fs::path& to) {
              int k = calls++;
              if (k < static_cast<int>(refusals.size())) return refusals[k];
              return real.rename(from, to);
            },
        .sleep = [this](std::chrono::milliseconds d) { waits.push_back(d); },
    };
  }
};

TEST_F(HousekeepingTest, SwapRetriesRefusedRenamesThenFallsBackToACopy) {
  using std::chrono::milliseconds;
  const fs::path final_dir = dir / "tools" / "node" / "linux_x64-22.12.0";

  write_text(dir / "staged1" / "bin" / "node", "n");
  ScriptedRenames twice{{EACCES, EACCES}};
  auto used = replace_runtime_dir(dir / "staged1", final_dir, "Node runtime", twice.ports());
  ASSERT_TRUE(used) << used.error().display();
  EXPECT_EQ(*used, final_dir);
  // Calls 0 and 1 are refused and call 2 succeeds, which leaves two waits, the second twice as
  // long.
  EXPECT_EQ(twice.waits, (std::vector<milliseconds>{milliseconds(150), milliseconds(300)}));
  EXPECT_FALSE(fs::exists(dir / "staged1"));

  // The wanted name is taken: a sibling is used and the old folder kept.
  write_text(dir / "staged2" / "bin" / "node", "n2");
  ScriptedRenames never{std::vector<int>(8, EBUSY)};
  used = replace_runtime_dir(dir / "staged2", final_dir, "Node runtime", never.ports());
  ASSERT_TRUE(used) << used.error().display();
  EXPECT_TRUE(matches(*used, R"(linux_x64-22\.12\.0-\d{17}-0)")) << *used;
  EXPECT_EQ(read_text(*used / "bin" / "node"), "n2") << "copied after eight refusals";
  EXPECT_EQ(read_text(final_dir / "bin" / "node"), "n");
  // Eight attempts have seven gaps between them: no wait follows the last refusal, the copy starts
  // at once.
  EXPECT_EQ(never.waits.size(), 7u);
  EXPECT_FALSE(fs::exists(dir / "staged2"));

  auto missing = replace_runtime_dir(dir / "nothing", final_dir, "Node runtime");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "Node runtime 安装临时目录不存在: " + (dir / "nothing").string());
}

}  // namespace
}  // namespace mirevak::runtimes

/*
 * Checks which local paths the asset scope lets through. The glob matcher is tried alone first,
 * then a registry that starts from patterns and gains a folder and a file afterwards. The patterns
 * name $HOME and $CONFIG, so the environment has to be set before they are resolved.
 */
#include "app/assets/asset_scope.h"

#include <gtest/gtest.h>

#include "temp_home.h"

namespace mirevak::app {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;

TEST(GlobMatches, DoubleStarSpansFoldersSingleStarStaysInOne) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  // "**" may also stand for no folder at all, a backslash makes a bracket literal, and a relative
  // pattern does not match an absolute path.
  const Case cases[] = {
      {"/home/u/Documents/**", "/home/u/Documents/a.png", true},
      {"/home/u/Documents/**", "/home/u/Documents/x/y/z.mp4", true},
      {"/home/u/Documents/**", "/home/u/Documents2/a.png", false},
      {"/home/u/Documents/**", "/home/u/a.png", false},
      {"/home/u/*/a.png", "/home/u/x/a.png", true},
      {"/home/u/*/a.png", "/home/u/x/y/a.png", false},
      {"/home/u/**/a.png", "/home/u/a.png", true},
      {"/home/u/**/a.png", "/home/u/x/y/a.png", true},
      {"/home/u/?.png", "/home/u/a.png", true},
      {"/home/\\[u\\]/**", "/home/[u]/a.png", true},
      {"/home/\\[u\\]/**", "/home/u/a.png", false},
      {"relative/**", "/relative/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_matches(c.pattern, c.path), c.matches) << c.pattern << " ~ " << c.path;
}

TEST(AssetScope, PatternsFromHomeAndConfigAndFilesAddedLater) {
  TempDir dir;
  // Brackets are special in a glob, so this home only matches if its path is escaped when put into
  // the patterns.
  const fs::path home = dir / "home[1]";
  fs::create_directories(home / "Documents");
  fs::create_directories(home / ".config");
  ScopedEnv env;
  env.set("HOME", home.string());
  // Without this variable $CONFIG has to fall back to .config under the home.
  env.set("XDG_CONFIG_HOME", std::nullopt);

  AssetScopeRegistry scope(resolve_scope_patterns({"$CONFIG/MirevakVorn/**", "$HOME/Documents/**"}));
  const std::string canonical_home = fs::canonical(home).string();
  EXPECT_TRUE(scope.allows(canonical_home + "/Documents/clip.mp4"));
  EXPECT_TRUE(scope.allows(canonical_home + "/.config/MirevakVorn/a.png"));
  EXPECT_FALSE(scope.allows(canonical_home + "/Pictures/a.png"));

  write_text(dir / "project" / "shot.png", "x");
  write_text(dir / "single.png", "x");
  scope.allow_directory(dir / "project");
  scope.allow_file(dir / "single.png");
  const std::string canonical_dir = fs::canonical(dir.path()).string();
  EXPECT_TRUE(scope.allows(canonical_dir + "/project/shot.png"));
  EXPECT_TRUE(scope.allows(canonical_dir + "/single.png"));
  // Allowing a folder covers what lies inside it, not the folder itself or a sibling whose name
  // merely begins the same.
  EXPECT_FALSE(scope.allows(canonical_dir + "/project"));
  EXPECT_FALSE(scope.allows(canonical_dir + "/project-other/shot.png"));
  EXPECT_FALSE(scope.allows(canonical_dir + "/other.png"));
}

}  // namespace
}  // namespace mirevak::app

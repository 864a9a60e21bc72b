/*
 * Checks how runtimes are found on disk, from the small path helpers up to the lookups that
 * combine them. An install folder is turned into an ordered list of candidate roots, each root is
 * searched for a bin folder with working executables, and the first that fits wins. Version
 * records can move a folder to the front of that list and decide whether it counts as the wanted
 * version. The runtimes are shell scripts that really run, so their answers and the PATH they are
 * given take part in the result.
 */
#include "runtimes/lookup.h"

#include <gtest/gtest.h>

#include "fake_runtimes.h"
#include "runtimes/layout.h"
#include "runtimes/probe.h"

namespace mirevak::runtimes {
namespace {

using namespace testing;

// The extra text goes in unescaped just before the closing brace, so it must be raw JSON that
// begins with a comma, such as ,"installDir":"x".
void write_version_file(const fs::path& dir, const std::string& platform, const std::string& version,
                        const std::string& extra = "") {
  write_text(dir / ".version.json",
             R"({"platform":")" + platform + R"(","platformVersion":")" + version + "\"" + extra + "}");
}

TEST(RuntimeNames, SanitizeAndDirName) {
  EXPECT_EQ(runtime_dir_name("linux_x64", "22.12.0"), "linux_x64-22.12.0");
  // The blank and the slash each become one underscore, while the dot stays.
  EXPECT_EQ(runtime_dir_name("win", "1.2 beta/x"), "win-1.2_beta_x");
  EXPECT_EQ(sanitize_path_part(""), "unknown");
  // Each of the two characters gives one underscore, although each takes three bytes in UTF-8.
  EXPECT_EQ(sanitize_path_part("版本1"), "__1");
  // The literal is split because \x would otherwise take the "b" as a further hex digit. The stray
  // byte is not valid UTF-8 and still becomes one underscore.
  EXPECT_EQ(sanitize_path_part("a\xff"
                               "b"),
            "a_b");
}

TEST(SamePath, ComparesComponents) {
  // A trailing slash makes no difference, but letter case and additional components do.
  EXPECT_TRUE(same_path("/a/b/", "/a/b"));
  EXPECT_FALSE(same_path("/a/B", "/a/b"));
  EXPECT_FALSE(same_path("/a/b/c", "/a/b"));
}

class LayoutTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path install() const { return dir / "node"; }
};

TEST_F(LayoutTest, CandidatesWithoutVersionFileAreTheFolderThenSubfoldersDescending) {
  fs::create_directories(install() / "linux_x64-22.9.0");
  fs::create_directories(install() / "linux_x64-22.12.0");
  write_text(install() / "a-file", "x");
  // Names are ordered as text and not as versions: "22.9.0" precedes "22.12.0" in descending order
  // because 9 is greater than 1. The plain file is left out.
  EXPECT_EQ(resolve_runtime_path(install()),
            (std::vector<fs::path>{install(), install() / "linux_x64-22.9.0", install() / "linux_x64-22.12.0"}));
}

TEST_F(LayoutTest, VersionFileCandidatesComeFirstWithoutDuplicates) {
  fs::create_directories(install() / "linux_x64-22.12.0");
  fs::create_directories(install() / "older");
  write_version_file(install(), "linux_x64", "22.12.0", R"(,"installDir":"linux_x64-22.12.0")");
  // The recorded folder moves ahead of the install folder itself and is not listed again among the
  // subfolders.
  EXPECT_EQ(resolve_runtime_path(install()),
            (std::vector<fs::path>{install() / "linux_x64-22.12.0", install(), install() / "older"}));
  // A folder that does not exist still gives itself as the one candidate, without an error.
  EXPECT_EQ(resolve_runtime_path(dir / "missing"), (std::vector<fs::path>{dir / "missing"}));
}

TEST_F(LayoutTest, SearchDirsFollowPathThenHomeThenFixedFolders) {
  ScopedEnv env;
  // "/opt/x/" repeats "/opt/x" with a slash and the "::" holds an empty entry; neither adds a
  // folder to the result.
  env.set("PATH", "/opt/x:/opt/x/::/usr/bin");
  env.set("HOME", dir.path().string());
  EXPECT_EQ(runtime_search_dirs(),
            (std::vector<fs::path>{"/opt/x", "/usr/bin", dir / ".codex" / "bin", dir / ".local" / "bin",
                                   "/opt/homebrew/bin", "/usr/local/bin", "/bin", "/opt/local/bin"}));
}

TEST(CodexSearchPath, Table) {
  EXPECT_EQ(search_path_dirs("/r/codex"), (std::vector<fs::path>{"/r/codex", "/r/codex/bin"}));
  // A folder named "bin" brings in its parent, while any other brings in its own "bin". Under
  // "standalone/bin" the search goes up two levels.
  EXPECT_EQ(search_path_dirs("/r/bin"), (std::vector<fs::path>{"/r/bin", "/r"}));
  EXPECT_EQ(search_path_dirs("/r/standalone/bin"), (std::vector<fs::path>{"/r/standalone/bin", "/r/standalone", "/r"}));
}

class LookupTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path tools() const { return dir / "tools"; }
};

TEST_F(LookupTest, BinFoldersOfARoot) {
  make_node_dir(dir / "flat", "22.12.0");
  // The executables may lie in the root itself, in its "bin" or, for Codex, in "standalone/bin".
  EXPECT_EQ(find_bin_dir(RuntimeKind::Node, dir / "flat"), dir / "flat");

  make_node_dir(dir / "nested" / "bin", "22.12.0");
  EXPECT_EQ(find_bin_dir(RuntimeKind::Node, dir / "nested"), dir / "nested" / "bin");

  make_codex_dir(dir / "codex" / "standalone" / "bin", "0.40.0");
  EXPECT_EQ(find_bin_dir(RuntimeKind::Codex, dir / "codex"), dir / "codex" / "standalone" / "bin");

  make_node_dir(dir / "no-npx", "22.12.0");
  // Node and npm still work here, but a Node folder counts only with npx as well. FFmpeg likewise
  // needs ffprobe, as the last case shows.
  fs::remove(dir / "no-npx" / "npx");
  EXPECT_FALSE(find_bin_dir(RuntimeKind::Node, dir / "no-npx"));

  make_ffmpeg_dir(dir / "ffmpeg", "7.1");
  fs::remove(dir / "ffmpeg" / "ffprobe");
  EXPECT_FALSE(find_bin_dir(RuntimeKind::Ffmpeg, dir / "ffmpeg"));
}

TEST_F(LookupTest, CodexLauncherInBinRunsWithItsParentOnPath) {
  // The launcher needs a helper that lies in the folder above "bin".
  write_script(dir / "pkg" / "helper", "echo codex-cli 0.41.0");
  // The shell looks up "helper" on PATH, so the launcher answers only if "pkg" is there too;
  // having "bin" on PATH is not enough.
  write_script(dir / "pkg" / "bin" / "codex", "exec helper");
  EXPECT_EQ(find_bin_dir(RuntimeKind::Codex, dir / "pkg"), dir / "pkg" / "bin");
  EXPECT_EQ(probe_codex_runtime_version(dir / "pkg" / "bin"), "0.41.0");
}

TEST_F(LookupTest, DownloadedRuntimesAreFoundThroughTheVersionFile) {
  make_node_dir(node_install_dir(tools()) / "linux_x64-22.9.0", "22.9.0");
  make_node_dir(node_install_dir(tools()) / "linux_x64-22.12.0" / "bin", "22.12.0");
  // Descending name order puts 22.9.0 first without a version file...
  EXPECT_EQ(resolve_node_bin_dir(tools()), node_install_dir(tools()) / "linux_x64-22.9.0");
  // ... the version file's installDir wins.
  write_version_file(node_install_dir(tools()), "linux_x64", "22.12.0", R"(,"installDir":"linux_x64-22.12.0")");
  // The recorded copy keeps its executables in "bin", so the result is that subfolder and not the
  // recorded folder itself.
  EXPECT_EQ(resolve_node_bin_dir(tools()), node_install_dir(tools()) / "linux_x64-22.12.0" / "bin");

  EXPECT_FALSE(resolve_codex_executable(tools()));
  make_codex_dir(codex_install_dir(tools()) / "linux_x64-0.40.0", "0.40.0");
  EXPECT_EQ(resolve_codex_executable(tools()), codex_install_dir(tools()) / "linux_x64-0.40.0" / "codex");
}

TEST_F(LookupTest, SelectedRuntimesPreferTheDownloadedCopyThenTheSearchPath) {
  ScopedEnv env;
  make_codex_dir(dir / "system", "0.39.0");
  make_ffmpeg_dir(dir / "system", "6.0");
  // Both fakes share one folder at the front of PATH, ahead of any copy on the machine.
  env.set("PATH", (dir / "system").string() + ":" + std::getenv("PATH"));
  env.set("HOME", dir.path().string());

  EXPECT_FALSE(resolve_codex_executable(tools())) << "the downloaded lookup never falls back";
  EXPECT_EQ(selected_codex_executable(tools()), dir / "system" / "codex");
  EXPECT_EQ(selected_ffmpeg_bin_dir(tools()), dir / "system");

  // Placed straight in the install folder with no version subfolder or record: the install folder
  // is a candidate itself, and it now wins over the search path.
  make_codex_dir(codex_install_dir(tools()), "0.40.0");
  EXPECT_EQ(selected_codex_executable(tools()), codex_install_dir(tools()) / "codex");
}

TEST_F(LookupTest, InstalledVersionChecks) {
  const fs::path base = node_install_dir(tools());
  const fs::path folder = base / "linux_x64-22.12.0";
  // The folder's name says 22.12.0 but its node answers 22.11.1, so the checks below can tell the
  // name, the record and the probe apart.
  make_node_dir(folder, "22.11.1");
  // Without any record the folder is not the wanted install.
  EXPECT_FALSE(find_installed_runtime(RuntimeKind::Node, base, "linux_x64", "22.12.0"));

  // The install folder's record names it: accepted when the probe reaches the version.
  write_version_file(base, "linux_x64", "22.12.0", R"(,"installDir":"linux_x64-22.12.0")");
  ASSERT_TRUE(matching_version_record(base, folder, "linux_x64", "22.12.0"));
  // The record must state exactly the wanted version; 22.12.0 does not serve for 22.12.1.
  EXPECT_FALSE(matching_version_record(base, folder, "linux_x64", "22.12.1"));
  EXPECT_FALSE(find_installed_runtime(RuntimeKind::Node, base, "linux_x64", "22.12.0")) << "v22.11.1 < 22.12.0";

  // The folder's own record with a lower minimum accepts the probed version.
  write_version_file(folder, "linux_x64", "22.12.0", R"(,"minPlatformVersion":"22.11.0")");
  // The minimum replaces the wanted version as the bar for the probe: 22.11.1 reaches 22.11.0, so
  // the folder is accepted although it is below 22.12.0.
  EXPECT_EQ(find_installed_runtime(RuntimeKind::Node, base, "linux_x64", "22.12.0"), folder);
  write_version_file(folder, "linux_x64", "22.12.0", R"(,"minPlatformVersion":"22.12.0")");
  // With the minimum at 22.12.0 the same node falls short again, so only the record decided the
  // change.
  EXPECT_FALSE(find_installed_runtime(RuntimeKind::Node, base, "linux_x64", "22.12.0"));

  // FFmpeg is never probed for its version.
  const fs::path ffmpeg = ffmpeg_install_dir(tools());
  // The executables answer 0.1, far below the wanted 7.1, so the acceptance below can rest only on
  // the record.
  make_ffmpeg_dir(ffmpeg / "linux_x64-7.1", "0.1");
  write_version_file(ffmpeg / "linux_x64-7.1", "linux_x64", "7.1");
  EXPECT_EQ(find_installed_runtime(RuntimeKind::Ffmpeg, ffmpeg, "linux_x64", "7.1"), ffmpeg / "linux_x64-7.1");
}

}  // namespace
}  // namespace mirevak::runtimes

/*
 * Checks how a path text from outside becomes a path inside a project, in layers that build on one
 * another. Normalizing only tidies the text, joining refuses texts that would leave the root, and
 * the checked variants also resolve links on disk. Resolving adds a second try under an older
 * folder name when the requested path does not exist. Refusals for leaving the project share one
 * message, held in kOutsideProject, so the layers look alike to a caller.
 */
#include "projects/project_paths.h"

#include "base/checked_join.h"
#include "base/files_within.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "project_test_support.h"

namespace mirevak::projects {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const std::string kOutsideProject = "无效输入: 路径必须位于项目目录内";

// Backslashes become slashes, outer blanks and leading slashes go, and empty or "." components are
// dropped. A ".." component is kept, since refusing it is left to the join.
TEST(ProjectPaths, NormalizesRelativeTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"./", ""},
      {"  ", ""},
      {"a//b/./c", "a/b/c"},
      {" a\\b ", "a/b"},
      {"/etc/x", "etc/x"},
      {"../x", "../x"},
      {"\\\\host\\share\\f", "host/share/f"},
      {"a/..b/c", "a/..b/c"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_relative_path(text), expected) << text;
}

// A leading slash does not make a text absolute: "/abs/file" ends up below the root.
TEST(ProjectPaths, JoinKeepsTextsInsideTheProjectOrRefusesThem) {
  TempDir tmp;
  const fs::path& root = tmp.path();
  EXPECT_EQ(*join_within_project(root, "  "), root);
  EXPECT_EQ(*join_within_project(root, "a//b/./c"), root / "a/b/c");
  EXPECT_EQ(*join_within_project(root, "/abs/file"), root / "abs/file");
  EXPECT_EQ(*join_within_project(root, "\\\\host\\share\\f"), root / "host/share/f");
  // Only a component that is exactly ".." counts as a step up; "..b" and "..." are ordinary names.
  EXPECT_EQ(*join_within_project(root, "a/..b/..."), root / "a/..b/...");
  // "a/.." would end at the root and is refused all the same, so a ".." is not weighed against the
  // folders before it. A colon is refused in any component, as "a/d:escape" shows, not just in a
  // leading drive.
  for (const char* text : {"../x", "a/../../x", "a/..", "C:/x", "C:x", "a/d:escape", "\\\\?\\C:\\x"})
    EXPECT_EQ(error_text(join_within_project(root, text)), kOutsideProject) << text;
  // The length 10 is passed so that the string keeps the bytes after the zero; built from the
  // literal alone it would end at "a".
  EXPECT_EQ(error_text(join_within_project(root, std::string("a\0/../../x", 10))), "无效输入: 路径不能包含空字符");
}

// The checked join resolves the folders on the way: a linked hidden or
// layout folder cannot carry a write out of the project, a link inside the
// project is followed, and the final name is left to the writer.
TEST(ProjectPaths, CheckedJoinResolvesLinkedFoldersOnTheWay) {
  TempDir tmp;
  const fs::path root = tmp / "proj";
  const fs::path outside = tmp / "outside";
  fs::create_directories(outside);
  fs::create_directories(root / "real");
  fs::create_symlink(outside, root / ".mirevak");
  fs::create_symlink(root / "real", root / "inner");
  write_file(outside / "target.json", "theirs");
  fs::create_symlink(outside / "target.json", root / "real/leak.json");

  EXPECT_EQ(error_text(base::checked_join(root, ".mirevak/project.json")), kOutsideProject);
  EXPECT_EQ(error_text(base::make_folder_within(root, ".mirevak/runs/x")), kOutsideProject);
  // "new" does not exist yet, so the existing part is resolved through the link and the remaining
  // names are appended.
  EXPECT_EQ(*base::checked_join(root, "inner/new/deeper.json"), root / "real/new/deeper.json");
  // A writer gets the link itself (and replaces it); a reader never
  // follows it out of the project.
  EXPECT_EQ(*base::checked_join(root, "inner/leak.json"), root / "real/leak.json");
  EXPECT_EQ(error_text(base::checked_join_for_reading(root, "inner/leak.json")), kOutsideProject);
  // A missing file passes the check for reading, so the caller has to handle its absence when
  // opening it.
  EXPECT_EQ(*base::checked_join_for_reading(root, "inner/missing.json"), root / "real/missing.json");

  EXPECT_EQ(base::make_folder_within(root, "inner/a/b")->path, root / "real/a/b");
  EXPECT_TRUE(fs::is_directory(root / "real/a/b"));
  EXPECT_EQ(read_all(outside / "target.json"), "theirs");
  // The single entry is target.json, which shows that the refused make_folder_within created no
  // "runs" folder behind the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 1);
}

TEST(ProjectPaths, ContainmentFollowsLinksAndComparesWholeComponents) {
  TempDir tmp;
  const fs::path root = tmp / "proj";
  write_file(root / "a/b.txt", "x");
  write_file(tmp / "secret.txt", "s");
  // The sibling's path begins with the text of the root's path, so a plain prefix comparison would
  // wrongly count it as inside.
  fs::create_directories(tmp / "proj-sibling");
  fs::create_symlink(tmp / "secret.txt", root / "leak.txt");
  fs::create_symlink(tmp.path(), root / "up");
  fs::create_symlink(root / "a", root / "inside");

  EXPECT_EQ(*join_and_check_in_project(root, "a/b.txt"), root / "a/b.txt");
  // The result is the resolved path, not the one asked for.
  EXPECT_EQ(*join_and_check_in_project(root, "inside/b.txt"), root / "a/b.txt");
  EXPECT_EQ(error_text(join_and_check_in_project(root, "leak.txt")), kOutsideProject);
  EXPECT_EQ(error_text(join_and_check_in_project(root, "up/secret.txt")), kOutsideProject);
  EXPECT_EQ(error_text(ensure_path_in_project(root, tmp / "proj-sibling")), kOutsideProject);
  EXPECT_EQ(error_text(join_and_check_in_project(root, "missing.txt")),
            "IO 错误: " + (root / "missing.txt").string() + ": No such file or directory (os error 2)");

  EXPECT_EQ(*relative_path_in_project(root, root), "");
  EXPECT_EQ(*relative_path_in_project(root, root / "a/b.txt"), "a/b.txt");
  EXPECT_EQ(error_text(relative_path_in_project(root, tmp / "proj-sibling")), kOutsideProject);
}

// The requested path is tried first and its alias only when that is missing, so an existing newer
// folder wins over the older one.
TEST(ProjectPaths, ResolveTriesTheOlderRedrawFolderOnce) {
  TempDir tmp;
  const fs::path& root = tmp.path();
  write_file(root / "源视频/clip.mp4", "v");
  write_file(root / "合成/out.mp4", "v");
  write_file(root / "转绘后内容/合成/old.mp4", "v");
  write_file(root / "分析结果/r.json", "{}");

  EXPECT_EQ(*resolve_workspace_path(root, "原视频/clip.mp4"), root / "源视频/clip.mp4");
  EXPECT_EQ(*resolve_workspace_path(root, "原视频"), root / "源视频");
  EXPECT_EQ(*resolve_workspace_path(root, "合成"), root / "合成");
  // The folder "合成" exists but lacks this file, so the fallback is decided for the full path and
  // not for its first folder.
  EXPECT_EQ(*resolve_workspace_path(root, "合成/old.mp4"), root / "转绘后内容/合成/old.mp4");
  EXPECT_EQ(*resolve_workspace_path(root, "视频分析/分析结果/r.json"), root / "分析结果/r.json");
  // The error names what was asked for, not the alias.
  EXPECT_EQ(error_text(resolve_workspace_path(root, "原视频/none.mp4")),
            "IO 错误: " + (root / "原视频/none.mp4").string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(error_text(resolve_workspace_path(root, "../x")), kOutsideProject);
}

// An alias replaces whole leading components: "原视频x" shares only the beginning of a name and has
// none. "视频分析" alone has none either; just its two listed subfolders moved.
TEST(ProjectPaths, LegacyAliasTable) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"原视频", "源视频"},
      {"原视频/a/b", "源视频/a/b"},
      {"原视频x", std::nullopt},
      {"视频分析/分析过程", "分析过程"},
      {"视频分析/分析结果/x.json", "分析结果/x.json"},
      {"视频分析", std::nullopt},
      {"目标分镜/ep1", "转绘后内容/目标分镜/ep1"},
      {"视频片段", "转绘后内容/视频片段"},
      {"源片分析/a", "原片分析/a"},
      {"生成产物", "结果"},
      {"notes", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(legacy_workspace_alias(text), expected) << text;
}

TEST(ProjectPaths, SmallTextHelpers) {
  EXPECT_EQ(simplify_windows_path("\\\\?\\UNC\\srv\\s\\a"), "\\\\srv\\s\\a");
  EXPECT_EQ(simplify_windows_path("\\\\?\\C:\\a"), "C:\\a");
  EXPECT_EQ(simplify_windows_path("/tmp/a"), "/tmp/a");

  EXPECT_EQ(initials_label(""), "WF");
  EXPECT_EQ(initials_label("--"), "WF");
  EXPECT_EQ(initials_label("drama-gen"), "DG");
  // Only the first two words count, so the third adds no letter.
  EXPECT_EQ(initials_label("video redraw tool"), "VR");
  // The upper case of "ß" is "SS", which makes the label of two words three letters long.
  EXPECT_EQ(initials_label("ß-x"), "SSX");

  // The text is trimmed but compared with its case, and the bare name without a suffix does not
  // match.
  EXPECT_TRUE(is_minimax_h3_model("  minimax-h3-turbo "));
  EXPECT_FALSE(is_minimax_h3_model("minimax-h3"));
  EXPECT_FALSE(is_minimax_h3_model("MiniMax-H3-turbo"));

  std::string buffer;
  ensure_trailing_newline(buffer);
  // An empty buffer stays empty, and a second call adds no second newline.
  EXPECT_EQ(buffer, "");
  buffer = "a";
  ensure_trailing_newline(buffer);
  ensure_trailing_newline(buffer);
  EXPECT_EQ(buffer, "a\n");
}

}  // namespace
}  // namespace mirevak::projects

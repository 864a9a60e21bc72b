/*
 * Checks unpacking of runtime archives and copying of an unpacked tree, above all what may land on
 * disk and where. Archives are built in memory and unpacked below a temporary folder, and the
 * tests then look for files that got outside the target. The two formats differ: a ZIP skips an
 * entry whose name leads outside and goes on, while a tar.gz with such a name fails. Links that
 * leave the tree are dropped when a tar.gz is unpacked and when a tree is copied.
 */
#include "runtimes/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fake_runtimes.h"
#include "fakes/fake_object_storage.h"

namespace mirevak::runtimes {
namespace {

using namespace testing;
using mirevak::testing::ArchiveEntry;
using mirevak::testing::build_tar_gz;
using mirevak::testing::build_zip;

bool is_link(const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }
// Also sees a link whose target does not exist, which fs::exists would follow and report as
// absent.
bool exists_no_follow(const fs::path& p) { return fs::symlink_status(p).type() != fs::file_type::not_found; }
mode_t mode_of(const fs::path& p) {
  // Zeroed first, so a failed lstat yields mode 0 and not a random value. The word struct is
  // needed because a function has the same name.
  struct stat st {};
  ::lstat(p.c_str(), &st);
  // Cuts off the file type bits and keeps the permission, set-id and sticky bits.
  return st.st_mode & 07777;
}

class ArchiveTest : public ::testing::Test {
 protected:
  // The target out() is one level below this folder, so a name that climbs one step lands here,
  // where a test can look for it.
  TempDir dir;
  fs::path out() const { return dir / "out"; }
  void SetUp() override { fs::create_directories(out()); }
};

TEST_F(ArchiveTest, FormatIsChosenByTheExactEndingOfTheAddress) {
  const std::string zip = build_zip({ArchiveEntry::file("a.txt", "a")});
  EXPECT_TRUE(extract_runtime_archive(zip, "https://x/p.zip", out()));
  // The bytes are a valid ZIP each time, so the refusals come from the address alone: the ending
  // is matched by case, and a query after it hides it.
  for (const char* url : {"https://x/p.ZIP", "https://x/p.zip?sig=1", "https://x/p.tar.xz"}) {
    auto r = extract_runtime_archive(zip, url, out());
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error().display(), std::string("不支持的 runtime 压缩包格式: ") + url);
  }
  const std::string tgz = build_tar_gz({ArchiveEntry::file("b.txt", "b")});
  EXPECT_TRUE(extract_runtime_archive(tgz, "https://x/p.tgz", out()));
  EXPECT_EQ(read_text(out() / "b.txt"), "b");
}

TEST_F(ArchiveTest, ZipKeepsExecuteBitsCreatesMissingFoldersAndSkipsEscapingNames) {
  // The last two names are cleaned up, not skipped: pkg/a/../kept becomes pkg/kept, and
  // backslashes are taken as folder separators. No entry is given for the folders themselves, so
  // they have to be made on the way.
  const std::string zip = build_zip({
      ArchiveEntry::executable("pkg/bin/tool", "#!/bin/sh\n"),
      ArchiveEntry::file("pkg/deep/er/readme", "r"),
      ArchiveEntry::file("../escaped", "x"),
      ArchiveEntry::file("/abs-escaped", "x"),
      ArchiveEntry::file("C:/drive-escaped", "x"),
      ArchiveEntry::file("pkg/a/../kept", "k"),
      ArchiveEntry::file("pkg\\win\\style", "w"),
  });
  ASSERT_TRUE(extract_runtime_zip(zip, out()));
  EXPECT_EQ(mode_of(out() / "pkg/bin/tool"), 0755u);
  EXPECT_EQ(mode_of(out() / "pkg/deep/er/readme"), 0644u);
  EXPECT_EQ(read_text(out() / "pkg/kept"), "k");
  EXPECT_EQ(read_text(out() / "pkg/win/style"), "w");
  // The place that ../escaped would reach from the target folder.
  EXPECT_FALSE(fs::exists(dir / "escaped"));
  EXPECT_FALSE(fs::exists("/abs-escaped"));
  EXPECT_FALSE(fs::exists(out() / "C:"));
}

TEST_F(ArchiveTest, TarRefusesDotDotEvenInsideAndAbsoluteNames) {
  // The first name would end up as b, inside the target, and is refused all the same, unlike
  // pkg/a/../kept in the ZIP above.
  for (const char* name : {"a/../b", "../up", "/etc/abs"}) {
    auto r = extract_runtime_tar_gz(build_tar_gz({ArchiveEntry::file(name, "x")}), out());
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().display(), "runtime tar.gz 包含非法路径");
  }
  EXPECT_FALSE(fs::exists(dir / "up"));
}

TEST_F(ArchiveTest, LinksAreKeptOnlyInsideTheTreeAndNeverWrittenThrough) {
  // Link targets are resolved from the folder of the link. From pkg/bin, three steps up pass the
  // target folder by one, so out leaves it. For sneaky, the words cancel to x in the target
  // folder, but self leads back to pkg, so the two steps up end one level above the target. The
  // hard link names its source from the archive root.
  const std::string tgz = build_tar_gz({
      ArchiveEntry::executable("pkg/lib/cli.js", "js"),
      ArchiveEntry::symlink("pkg/bin/npm", "../lib/cli.js"),
      ArchiveEntry::symlink("pkg/bin/out", "../../../outside"),
      ArchiveEntry::symlink("pkg/bin/abs", "/etc/passwd"),
      ArchiveEntry::symlink("pkg/self", "."),
      // Inside by its words, outside once "self" is followed.
      ArchiveEntry::symlink("pkg/sneaky", "self/../../x"),
      ArchiveEntry::hardlink("pkg/bin/copy", "pkg/lib/cli.js"),
  });
  // Links that are dropped do not make the unpacking fail.
  ASSERT_TRUE(extract_runtime_tar_gz(tgz, out()));
  ASSERT_TRUE(is_link(out() / "pkg/bin/npm"));
  EXPECT_EQ(read_text(out() / "pkg/bin/npm"), "js");
  EXPECT_TRUE(is_link(out() / "pkg/self"));
  // Looked up without following, since a link left behind with a missing target would otherwise go
  // unnoticed.
  for (const char* gone : {"pkg/bin/out", "pkg/bin/abs", "pkg/sneaky"}) {
    EXPECT_FALSE(exists_no_follow(out() / gone)) << gone;
  }
  EXPECT_EQ(read_text(out() / "pkg/bin/copy"), "js");

  // A link to a folder outside, then a file "through" it: the file never
  // lands outside.
  fs::create_directories(dir / "victim");
  // From the folder unpacked into, ../victim is its neighbour, which exists, so a write through
  // door would succeed if the link were made and followed.
  const std::string planted = build_tar_gz({
      ArchiveEntry::symlink("door", "../victim"),
      ArchiveEntry::file("door/planted", "x"),
  });
  auto r = extract_runtime_tar_gz(planted, dir / "second");
  EXPECT_FALSE(r);
  EXPECT_FALSE(fs::exists(dir / "victim" / "planted"));
  const std::string planted_zip = build_zip({
      ArchiveEntry::symlink("door", "../victim"),
      ArchiveEntry::file("door/planted", "x"),
  });
  // The ZIP reader reports success where the tar.gz reader fails, yet the file stays out of the
  // victim folder in both cases.
  EXPECT_TRUE(extract_runtime_zip(planted_zip, dir / "third"));
  EXPECT_FALSE(fs::exists(dir / "victim" / "planted"));
}

TEST_F(ArchiveTest, BrokenArchivesReportTheirKind) {
  auto zip = extract_runtime_zip("not a zip at all", out());
  ASSERT_FALSE(zip);
  // The start of the message is compared and the detail after it is left open.
  EXPECT_TRUE(zip.error().display().starts_with("打开 zip 失败: ")) << zip.error().display();
  auto tgz = extract_runtime_tar_gz("not gzip", out());
  ASSERT_FALSE(tgz);
  EXPECT_TRUE(tgz.error().display().starts_with("读取 runtime tar.gz 条目失败: ")) << tgz.error().display();
  EXPECT_TRUE(extract_runtime_zip(build_zip({}), out())) << "an empty ZIP unpacks to nothing";
}

TEST(UnpackedEntryFilter, Table) {
  // The last part of the path decides. A name that starts with ._ is dropped, even when nothing
  // follows.
  for (const char* ignored : {"x/__MACOSX", "x/.DS_Store", "x/._node", "._"}) {
    EXPECT_FALSE(keep_unpacked_entry(ignored)) << ignored;
  }
  // Near misses are kept: the special names match by exact case, a lone underscore or dot is not
  // enough, and bytes that are not valid UTF-8 are accepted.
  for (const char* kept : {"x/node", "x/_", "x/.", "x/__macosx", "x/.DS_store", "x/\xff\xfe"}) {
    EXPECT_TRUE(keep_unpacked_entry(kept)) << kept;
  }
}

TEST_F(ArchiveTest, PackageRootIsTheOneTopFolderIgnoringFinderEntries) {
  fs::create_directories(out() / "node-v22" / "bin");
  fs::create_directories(out() / "__MACOSX");
  write_text(out() / "._node-v22", "x");
  // Of three entries two are ignored, which leaves one folder.
  EXPECT_EQ(runtime_package_root(out()), out() / "node-v22");
  fs::create_directories(out() / "second");
  // A second real folder makes the choice unclear, so there is no root.
  EXPECT_FALSE(runtime_package_root(out()));

  fs::create_directories(dir / "files");
  write_text(dir / "files" / "node", "x");
  // A lone file is not a package folder, and a missing folder likewise gives no root.
  EXPECT_FALSE(runtime_package_root(dir / "files"));
  EXPECT_FALSE(runtime_package_root(dir / "missing"));
}

TEST_F(ArchiveTest, CopyRecreatesLinksAndDropsThoseThatLeaveTheCopy) {
  const fs::path src = dir / "src";
  write_script(src / "lib" / "cli.js", "echo hi");
  fs::create_directories(src / "bin");
  fs::create_symlink("../lib/cli.js", src / "bin" / "npm");
  // Two steps up from src/bin is the folder that holds src, so this link leaves the tree. The link
  // made below leaves it by an absolute path.
  fs::create_symlink("../../elsewhere", src / "bin" / "escape");
  fs::create_directories(dir / "outside-dir");
  fs::create_symlink(dir / "outside-dir", src / "folder-link");

  ASSERT_TRUE(copy_runtime_tree(src, dir / "dst"));
  EXPECT_TRUE(is_link(dir / "dst" / "bin" / "npm"));
  // The link text is copied as it stands, so the new link leads to the copy of cli.js and not back
  // to the source tree.
  EXPECT_EQ(fs::read_symlink(dir / "dst" / "bin" / "npm"), "../lib/cli.js");
  EXPECT_EQ(mode_of(dir / "dst" / "lib" / "cli.js"), 0755u);
  EXPECT_FALSE(exists_no_follow(dir / "dst" / "bin" / "escape"));
  // A link to a folder outside is left out entirely: neither the link nor a copy of the folder
  // takes its place.
  EXPECT_FALSE(exists_no_follow(dir / "dst" / "folder-link"));

  auto missing = copy_runtime_tree(dir / "missing", dir / "dst2");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().display().starts_with("读取目录失败 " + (dir / "missing").string() + ": "));
}

}  // namespace
}  // namespace mirevak::runtimes

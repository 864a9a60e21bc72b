/*
 * Tests the file helpers against a real temporary folder: writes that replace a file by rename,
 * removal and copying of trees, and how these treat modes, owners, links and errors. The fixture
 * gives each test its own root_ and deletes it afterwards, so a test can compare the complete list
 * of names in it. Small helpers create and inspect files without going through the functions under
 * test, except that get reads through read_file. Some cases depend on the process umask, on
 * running as root, or on /proc.
 */
#include "base/fs.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/unique_fd.h"

// POSIX leaves it to the program to declare this variable; it passes the test's environment on to
// the spawned child.
extern char** environ;

namespace mirevak::base {
namespace {

namespace fs = std::filesystem;

class FsTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the six X in place, so it needs a writable string, and creates the folder
  // with mode 0700, which a later test relies on. root_ is set only after the call succeeded.
  void SetUp() override {
    std::string tmpl = (fs::path(::testing::TempDir()) / "mv-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    // With an error code, a failed clean-up does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path root_;
};

// Creates missing parent folders and replaces the content of an existing file. The stream is a
// temporary, so the file is closed when the statement ends and can be read right after.
void put(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string get(const fs::path& path) { return read_file(path).value(); }

// lstat describes a link itself and not its target. The mask keeps the permission bits together
// with set-user-id, set-group-id and sticky.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A set makes the comparison independent of directory order. Names starting with a dot are
// included, so a forgotten temporary file shows up too.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Sets the umask for one scope.
struct Umask {
  // umask returns the previous value, which the destructor puts back. The setting belongs to the
  // whole process, not to one thread.
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

TEST_F(FsTest, AtomicWriteCreatesWithExactModeAndLeavesNoTemp) {
  // Fixed here so that the result does not depend on the umask the tests were started with.
  Umask umask(022);
  const fs::path target = root_ / "settings.json";
  // The length is spelled out because of the zero byte: four single bytes and the three UTF-8
  // bytes of the last character make 7.
  const std::string bytes("a\0b\n中", 7);
  ASSERT_TRUE(atomic_write(target, bytes));
  EXPECT_EQ(get(target), bytes);
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(names_in(root_), std::set<std::string>{"settings.json"});

  {
    Umask strict(077);  // an explicit mode is not cut by the umask
    // Cut by umask 077, the mode 0644 would end up as 0600.
    ASSERT_TRUE(atomic_write(root_ / "public.txt", "x", {.mode = 0644}));
    EXPECT_EQ(mode_of(root_ / "public.txt"), 0644u);
  }
}

TEST_F(FsTest, AtomicWriteReplacesByRenameNotInPlace) {
  const fs::path target = root_ / "state.json";
  put(target, "old content");
  ::chmod(target.c_str(), 0644);
  // A reader that opened the old file (here: a hard link) keeps the whole old content.
  ASSERT_EQ(::link(target.c_str(), (root_ / "reader").c_str()), 0);

  const std::string big(1 << 20, 'n');
  ASSERT_TRUE(atomic_write(target, big));
  EXPECT_EQ(get(target), big);
  // The hard link still names the old file. Had the target been truncated and rewritten in place,
  // reader would show the new bytes.
  EXPECT_EQ(get(root_ / "reader"), "old content");
  // The replaced file had 0644; with no mode given, the new one gets 0600 and does not inherit it.
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(names_in(root_), (std::set<std::string>{"reader", "state.json"}));
}

TEST_F(FsTest, AtomicWriteReplacesALinkNotItsTarget) {
  const fs::path outside = root_ / "outside.txt";
  put(outside, "keep");
  fs::create_directories(root_ / "dir");
  fs::create_symlink(outside, root_ / "dir" / "file");
  // The name is replaced and not written through, so the link gives way to a regular file while
  // outside.txt keeps its text.
  ASSERT_TRUE(atomic_write(root_ / "dir" / "file", "new"));
  EXPECT_EQ(get(outside), "keep");
  EXPECT_FALSE(fs::is_symlink(root_ / "dir" / "file"));
  EXPECT_EQ(get(root_ / "dir" / "file"), "new");
}

TEST_F(FsTest, AtomicWriteCreatesMissingParentsOnlyWhenAsked) {
  Umask umask(022);
  const fs::path target = root_ / "a" / "b" / "login.json";
  // Without create_parents the error names the full target, and not even the first missing folder
  // may appear.
  auto refused = atomic_write(target, "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, AppError::Kind::Io);
  EXPECT_EQ(refused.error().path, target.string());
  EXPECT_FALSE(fs::exists(root_ / "a"));

  ASSERT_TRUE(atomic_write(target, "x", {.create_parents = true}));
  EXPECT_EQ(get(target), "x");
  // Under umask 022 folders made with the usual 0777 would come out as 0755, so 0700 shows that
  // the parents get a mode of their own.
  EXPECT_EQ(mode_of(root_ / "a"), 0700u);
  EXPECT_EQ(mode_of(root_ / "a" / "b"), 0700u);
  EXPECT_EQ(mode_of(root_), 0700u);  // mkdtemp's own mode, untouched

  // A regular file stands where a folder is needed. The error names that obstacle and not the
  // target below it.
  put(root_ / "plain", "");
  auto blocked = atomic_write(root_ / "plain" / "x.json", "x", {.create_parents = true});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().path, (root_ / "plain").string());
}

TEST_F(FsTest, AtomicWriteFailureLeavesNoTemp) {
  fs::create_directories(root_ / "target-is-a-folder");
  // A file cannot be renamed over a folder, so the write must fail; the list of names below shows
  // that it leaves nothing beside the folder.
  auto r = atomic_write(root_ / "target-is-a-folder", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, AppError::Kind::Io);
  EXPECT_EQ(r.error().path, (root_ / "target-is-a-folder").string());
  EXPECT_EQ(names_in(root_), std::set<std::string>{"target-is-a-folder"});
}

// A replacing file is given the replaced file's owner and group where the
// writer may (root), and keeps set-user-id and set-group-id only with both;
// a writer that may not (here a child running as nobody) drops them.
TEST_F(FsTest, AtomicWriteKeepsTheOwnerItMayAndSetIdOnlyWithIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
  constexpr uid_t kNobody = 65534;
  // owner and mode are what the write asks for, got and kept what the file must have afterwards.
  // In the row where nobody keeps the owner but not the group, 02775 becomes 0775: the
  // set-group-id bit goes because the group could not be given.
  struct Case {
    std::string name;
    bool as_nobody;
    FileOwner owner;
    mode_t mode;
    FileOwner got;
    mode_t kept;
  };
  const std::vector<Case> cases = {
      {"root keeps another owner", false, {kNobody, kNobody}, 04755, {kNobody, kNobody}, 04755},
      {"root keeps owner and group", false, {kNobody, 0}, 06750, {kNobody, 0}, 06750},
      {"nobody cannot give root's file back", true, {0, 0}, 04755, {kNobody, kNobody}, 0755},
      {"nobody keeps the owner, not the group", true, {kNobody, 0}, 02775, {kNobody, kNobody}, 0775},
      {"nobody keeps both", true, {kNobody, kNobody}, 06755, {kNobody, kNobody}, 06755},
      {"plain bits stay whoever writes", true, {0, 0}, 0644, {kNobody, kNobody}, 0644},
  };
  const fs::path folder = root_ / "shared";
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0777);
  for (const Case& c : cases) {
    const fs::path target = folder / "tool";
    put(target, "old");
    // root_ has mode 0700 and belongs to root, so a child running as nobody could not reach this
    // folder by path. The descriptor is opened before the fork and inherited, and the folder's
    // mode 0777 lets the child create files in it.
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto write = [&] {
      return atomic_write_at(dir.get(), "tool", target, "new", c.mode,
                             {.only_if_absent = false, .place = {}, .owner = c.owner})
          .has_value();
    };
    if (c.as_nobody) {
      // The change of user happens in a child because a process that gave up root with setuid
      // cannot take it back, and later rows need root again.
      const pid_t child = ::fork();
      if (child == 0) {
        // The order matters: after setuid the process may no longer change its groups, so the
        // supplementary groups and the group id go first.
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        ::_exit(dropped && write() ? 0 : 1);
      }
      // The child's exit code carries its result: 0 only if both the change of user and the write
      // succeeded.
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    } else {
      ASSERT_TRUE(write()) << c.name;
    }
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(get(target), "new") << c.name;
    EXPECT_EQ((FileOwner{st.st_uid, st.st_gid}), c.got) << c.name;
    EXPECT_EQ(st.st_mode & 07777, c.kept) << c.name;
  }
}

TEST_F(FsTest, ReadFileReportsThePath) {
  put(root_ / "f", std::string("\0\1\2", 3));
  EXPECT_EQ(read_file(root_ / "f").value(), std::string("\0\1\2", 3));
  // No file named empty was created, so this is the case of a missing file.
  EXPECT_EQ(read_file(root_ / "empty").error().path, (root_ / "empty").string());
  // On Linux a folder can be opened read-only and only reading it fails; that too must come back
  // as an Io error naming the path.
  fs::create_directories(root_ / "d");
  auto dir = read_file(root_ / "d");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().kind, AppError::Kind::Io);
  EXPECT_NE(dir.error().display().find((root_ / "d").string()), std::string::npos);
}

TEST_F(FsTest, RemoveTreeNeverFollowsLinks) {
  const fs::path outside = root_ / "outside";
  put(outside / "precious.txt", "keep");
  put(root_ / "outside-file.txt", "keep too");

  const fs::path tree = root_ / "tree";
  put(tree / "a.txt", "a");
  put(tree / "sub" / "deeper" / "b.txt", "b");
  // The links cover a folder outside the tree, a file outside it, and a target that does not
  // exist. Each must be removed as a link.
  fs::create_directory_symlink(outside, tree / "sub" / "to-outside");
  fs::create_symlink(root_ / "outside-file.txt", tree / "file-link");
  fs::create_symlink(root_ / "nowhere", tree / "dangling");

  ASSERT_TRUE(remove_tree(tree));
  // symlink_status looks at the name itself; a plain exists would follow a leftover link and could
  // report a dangling one as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(get(outside / "precious.txt"), "keep");
  EXPECT_EQ(get(root_ / "outside-file.txt"), "keep too");
}

TEST_F(FsTest, RemoveTreeOnALinkRemovesOnlyTheLink) {
  const fs::path outside = root_ / "outside";
  put(outside / "precious.txt", "keep");
  // A trailing slash normally makes the system resolve a link to the folder behind it, so the last
  // two spellings could lead the removal into outside.
  for (const char* spelled : {"link", "link/", "link//"}) {
    fs::create_directory_symlink(outside, root_ / "link");
    ASSERT_TRUE(remove_tree(root_ / spelled)) << spelled;
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "link"))) << spelled;
    EXPECT_EQ(get(outside / "precious.txt"), "keep") << spelled;
  }
}

TEST_F(FsTest, RemoveTreeCases) {
  // A path that is already absent counts as success, even when its parent is missing too.
  EXPECT_TRUE(remove_tree(root_ / "missing"));
  EXPECT_TRUE(remove_tree(root_ / "missing-parent" / "x"));
  put(root_ / "single", "x");
  EXPECT_TRUE(remove_tree(root_ / "single"));
  EXPECT_FALSE(fs::exists(root_ / "single"));
  // Paths ending in . or .. name root_ itself or its parent, and both are refused.
  EXPECT_FALSE(remove_tree(root_ / "."));
  EXPECT_FALSE(remove_tree(root_ / ".."));
  EXPECT_TRUE(fs::exists(root_));
}

TEST_F(FsTest, CopyTreeKeepsLinksModesAndContent) {
  const fs::path src = root_ / "src";
  put(src / "run.sh", "#!/bin/sh\n");
  ::chmod((src / "run.sh").c_str(), 0755);
  put(src / "private" / "key", "secret");
  ::chmod((src / "private").c_str(), 0700);
  put(src / "nested" / "deep" / "data.bin", std::string("\0x", 2));
  // The link's text must be copied as it stands; seen from the copied nested folder, it then leads
  // to the copy of run.sh.
  fs::create_symlink("../run.sh", src / "nested" / "rel-link");
  fs::create_directory_symlink(root_ / "elsewhere", src / "abs-link");  // dangling is fine

  // None of these three folders exists yet, so the copy has to create the missing parents as well.
  const fs::path dst = root_ / "new" / "parents" / "dst";
  ASSERT_TRUE(copy_tree(src, dst));
  EXPECT_EQ(get(dst / "run.sh"), "#!/bin/sh\n");
  EXPECT_EQ(mode_of(dst / "run.sh"), 0755u);
  EXPECT_EQ(mode_of(dst / "private"), 0700u);
  EXPECT_EQ(get(dst / "private" / "key"), "secret");
  EXPECT_EQ(get(dst / "nested" / "deep" / "data.bin"), std::string("\0x", 2));
  ASSERT_TRUE(fs::is_symlink(dst / "nested" / "rel-link"));
  EXPECT_EQ(fs::read_symlink(dst / "nested" / "rel-link"), "../run.sh");
  ASSERT_TRUE(fs::is_symlink(dst / "abs-link"));
  EXPECT_EQ(fs::read_symlink(dst / "abs-link"), root_ / "elsewhere");
  // Nothing may have been created through the dangling link.
  EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
}

TEST_F(FsTest, CopyTreeReplacesFilesAndReportsTheSource) {
  put(root_ / "one.txt", "new");
  put(root_ / "copy" / "one.txt", "old");
  ASSERT_TRUE(copy_tree(root_ / "one.txt", root_ / "copy" / "one.txt"));
  EXPECT_EQ(get(root_ / "copy" / "one.txt"), "new");
  // A file copied onto itself is refused, not emptied.
  EXPECT_FALSE(copy_regular_file(root_ / "one.txt", root_ / "one.txt"));
  EXPECT_EQ(get(root_ / "one.txt"), "new");

  auto missing = copy_tree(root_ / "missing", root_ / "out");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, AppError::Kind::Io);
  EXPECT_EQ(missing.error().path, (root_ / "missing").string());
}

// A child started while a file is being copied must not hold the copy open:
// running the new file would fail ("text file busy") for as long as the child
// lives. The copy goes into a pipe, where it waits with the file open.
TEST_F(FsTest, AChildStartedDuringACopyDoesNotHoldTheCopy) {
  put(root_ / "big", std::string(std::size_t{1} << 20, 'x'));  // more than a pipe holds
  const fs::path pipe = root_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opening a FIFO for writing waits for a reader, and writing waits once the pipe is full, so the
  // copy needs a thread of its own.
  std::thread copier([&] { (void)copy_regular_file(root_ / "big", pipe); });
  // Close-on-exec keeps the test's own read end out of the child, where it would point to the same
  // pipe and be mistaken for the copy's descriptor.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  char byte = 0;
  ASSERT_EQ(::read(reader, &byte, 1), 1);  // the copy is under way

  char program[] = "/bin/sleep";
  char seconds[] = "30";
  char* const argv[] = {program, seconds, nullptr};
  pid_t child = -1;
  // The file is larger than the pipe, so the copier is still writing with its output open when the
  // child starts. The child sleeps so that it is alive while its descriptors are inspected.
  ASSERT_EQ(::posix_spawn(&child, program, nullptr, nullptr, argv, environ), 0);
  bool held = false;
  std::error_code ec;
  // Each entry in the child's fd folder is a link to what that descriptor has open, so one
  // inherited from the copier would read as the pipe's path.
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec)) {
    if (fs::read_symlink(fd.path(), ec) == pipe) held = true;
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  std::vector<char> rest(std::size_t{64} * 1024);
  // Draining lets the copier write the rest; closing the read end early could raise SIGPIPE in it.
  // read returns 0 once the write end is closed.
  while (::read(reader, rest.data(), rest.size()) > 0) {
  }
  ::close(reader);
  copier.join();
  EXPECT_FALSE(held);
}

TEST_F(FsTest, CopyTreeOptionsFilterReportAndRefuseToOverwrite) {
  const fs::path src = root_ / "src";
  put(src / "b.txt", "b");
  put(src / "a" / "x.txt", "x");
  put(src / "._meta" / "skipped.txt", "s");
  put(src / "._note", "s");
  put(root_ / "target.txt", "t");
  fs::create_symlink(root_ / "target.txt", src / "c-link");
  // A read-only folder is still filled; its mode is copied at the end.
  ::chmod((src / "a").c_str(), 0500);

  std::vector<std::string> copied;
  CopyTreeOptions options;
  // ._meta is refused as a folder, so skipped.txt inside it must stay out as well, although its
  // own name would pass.
  options.include = [](const fs::path& p) { return !p.filename().native().starts_with("._"); };
  // The callback is given source paths, so the entries recorded relative to root_ begin with src
  // and not with dst.
  options.copied = [&](const fs::path& p) { copied.push_back(p.lexically_relative(root_).string()); };
  options.follow_file_links = true;
  ASSERT_TRUE(copy_tree(src, root_ / "dst", options));
  ::chmod((src / "a").c_str(), 0700);
  // A folder is reported before its content, and siblings come in name order although b.txt was
  // created before a.
  EXPECT_EQ(copied, (std::vector<std::string>{"src", "src/a", "src/a/x.txt", "src/b.txt", "src/c-link"}));
  EXPECT_FALSE(fs::exists(root_ / "dst" / "._meta"));
  EXPECT_FALSE(fs::exists(root_ / "dst" / "._note"));
  EXPECT_EQ(mode_of(root_ / "dst" / "a"), 0500u);
  // Followed, the link becomes a regular file holding its target's text.
  EXPECT_FALSE(fs::is_symlink(root_ / "dst" / "c-link"));
  EXPECT_EQ(get(root_ / "dst" / "c-link"), "t");
  ::chmod((root_ / "dst" / "a").c_str(), 0700);

  // Without overwriting, a file already at the target stops the copy there.
  put(root_ / "kept" / "b.txt", "mine");
  options = {};
  options.overwrite = false;
  auto refused = copy_tree(src / "b.txt", root_ / "kept" / "b.txt", options);
  ASSERT_FALSE(refused);
  // The error names the source, although the obstacle is at the target.
  EXPECT_EQ(refused.error().path, (src / "b.txt").string());
  EXPECT_EQ(get(root_ / "kept" / "b.txt"), "mine");

  // Following file links never enters a linked folder.
  fs::create_directory_symlink(src / "a", root_ / "folder-link");
  options = {};
  options.follow_file_links = true;
  // Here the start of the copy is itself a link to a folder; with follow_file_links set it is
  // refused, and the error names the link.
  auto linked = copy_tree(root_ / "folder-link", root_ / "out", options);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().path, (root_ / "folder-link").string());
}

}  // namespace
}  // namespace mirevak::base

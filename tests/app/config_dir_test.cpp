/*
 * Checks how the application finds its home and data folders, how it brings files over from the
 * earlier folder, and the recursive copy function. Resolution reads the environment on each call,
 * so the tests steer it by setting variables before they call. Resolving the data folder also
 * migrates: entries missing there are copied from the earlier folder under HOME, in a fixed order,
 * up to the first failure. The path is answered either way, so the tests look at the files on disk
 * to learn what happened. The copy tests need no environment and work in a temporary folder of
 * their own.
 */
#include "app/configuration/config_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "app/temp_home.h"

namespace mirevak::app {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

// HOME and XDG_DATA_HOME point into a temporary folder; APP_TEST_HOME is unset.
class ConfigDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", home().string());
    env_.set("XDG_DATA_HOME", (root_ / "data").string());
    // A test home would win over both folders above and turn migration off.
    env_.set("APP_TEST_HOME", std::nullopt);
  }
  // These three only build paths. A test creates the folders it wants, so a missing one means that
  // nothing has written there.
  fs::path home() const { return root_ / "home"; }
  fs::path legacy() const { return home() / "mirevakvorn"; }
  fs::path config() const { return root_ / "data" / "MirevakVorn"; }

  testing::TempDir root_;
  // Declared after root_ and so destroyed before it: the variables are dealt with while the folder
  // they name still exists.
  testing::ScopedEnv env_;
};

TEST_F(ConfigDirTest, ResolvesHomeAndConfigurationDirectory) {
  struct Case {
    const char* name;
    std::optional<std::string> test_home;
    std::optional<std::string> xdg;  // relative to the temp root when it does not begin with '/'
    std::string expected_home;       // "$HOME" or a literal path
    std::string expected_config;     // "$XDG", "$HOME/.local/share" or a literal path
  };
  // In the first case " \t/srv/t home\n" loses its outer blanks but keeps the inner space, and the
  // data folder is that path plus "mirevakvorn". A test home that is blank or not valid UTF-8
  // counts as unset, so HOME and XDG_DATA_HOME decide. An empty or relative XDG_DATA_HOME is
  // passed over for .local/share under HOME.
  const std::vector<Case> cases = {
      {"trimmed test home", std::string(" \t/srv/t home\n"), "data", "/srv/t home", "/srv/t home/mirevakvorn"},
      {"unicode blanks trimmed", std::string("\u3000/srv/t\u00a0"), "data", "/srv/t", "/srv/t/mirevakvorn"},
      {"blank test home", std::string(" \u3000\t"), "data", "$HOME", "$XDG"},
      {"ill-formed test home", std::string("/srv/\xff"), "data", "$HOME", "$XDG"},
      {"empty data home", std::nullopt, std::string(""), "$HOME", "$HOME/.local/share"},
      {"relative data home", std::nullopt, std::string("rel/data"), "$HOME", "$HOME/.local/share"},
      {"unset data home", std::nullopt, std::nullopt, "$HOME", "$HOME/.local/share"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_.set("APP_TEST_HOME", c.test_home);
    std::optional<std::string> xdg = c.xdg;
    // Only the exact word "data" stands for the absolute folder under root_. "rel/data" and the
    // empty string must reach the resolver unchanged, and no value unsets the variable.
    if (xdg == "data") xdg = (root_ / "data").string();
    env_.set("XDG_DATA_HOME", xdg);

    const fs::path expected_home = c.expected_home == "$HOME" ? home() : fs::path(c.expected_home);
    fs::path expected_config = c.expected_config;
    if (c.expected_config == "$XDG") expected_config = config();
    if (c.expected_config == "$HOME/.local/share") expected_config = home() / ".local/share/MirevakVorn";

    EXPECT_EQ(resolve_home_dir(), expected_home);
    EXPECT_EQ(resolve_app_data_dir(), expected_config);
    EXPECT_EQ(tools_dir(), expected_config / "tools");
  }
}

// An earlier folder with content is in place, so a migration would leave traces if it ran.
TEST_F(ConfigDirTest, TestHomeNeverMigrates) {
  write_text(legacy() / "settings.json", "{}");
  const testing::TempDir test_home;
  env_.set("APP_TEST_HOME", test_home.path().string());

  EXPECT_EQ(resolve_app_data_dir(), test_home.path() / "mirevakvorn");
  // Resolving under a test home only answers the path; it does not create the folder.
  EXPECT_FALSE(fs::exists(test_home.path() / "mirevakvorn"));
  EXPECT_FALSE(fs::exists(config()));
}

// Each top-level entry is judged by itself: models.json already exists and keeps its new text,
// while settings.json, logs and tools are missing and get copied.
TEST_F(ConfigDirTest, MigrationCopiesWhatIsMissingAndNeverOverwrites) {
  write_text(legacy() / "settings.json", "legacy settings");
  write_text(legacy() / "models.json", "legacy models");
  write_text(legacy() / "logs" / "2025-01-01.log", "old log");
  write_text(legacy() / "tools" / "node" / "bin" / "node", "binary");
  write_text(legacy() / "mirevak_auth.json", "token");
  write_text(legacy() / "codex" / "config.toml", "agent home");
  write_text(config() / "models.json", "new models");

  EXPECT_EQ(resolve_app_data_dir(), config());

  EXPECT_EQ(read_text(config() / "settings.json"), "legacy settings");
  EXPECT_EQ(read_text(config() / "models.json"), "new models");
  EXPECT_EQ(read_text(config() / "logs" / "2025-01-01.log"), "old log");
  EXPECT_EQ(read_text(config() / "tools" / "node" / "bin" / "node"), "binary");
  // The login file and the agent's folder exist in the earlier folder but are not among the
  // entries that migrate.
  EXPECT_FALSE(fs::exists(config() / "mirevak_auth.json"));
  EXPECT_FALSE(fs::exists(config() / "codex"));
  EXPECT_FALSE(fs::exists(config() / "mirevakvorn.sqlite"));
  // The earlier folder is only read.
  EXPECT_EQ(read_text(legacy() / "settings.json"), "legacy settings");
  EXPECT_EQ(read_text(legacy() / "models.json"), "legacy models");

  // A deleted entry comes back on the next resolution; a present one stays.
  fs::remove(config() / "settings.json");
  // The new text shows that the second call reads the earlier folder again and does not restore
  // something remembered. The log differs on both sides and keeps the newer text, because its
  // folder is already present.
  write_text(legacy() / "settings.json", "legacy settings v2");
  write_text(config() / "logs" / "2025-01-01.log", "new log");
  resolve_app_data_dir();
  EXPECT_EQ(read_text(config() / "settings.json"), "legacy settings v2");
  EXPECT_EQ(read_text(config() / "logs" / "2025-01-01.log"), "new log");
}

// The earlier folder may have been readable by everyone; the copies hold
// API keys and conversations, so they are the owner's alone, while copied
// tools keep their execute bit.
TEST_F(ConfigDirTest, MigratedCopiesArePrivate) {
  write_text(legacy() / "models.json", "api keys");
  write_text(legacy() / "tools" / "node" / "bin" / "node", "binary");
  // The modes are set explicitly so that the umask of the test run cannot change the starting
  // point. Only the owner's bits survive the copy: 0644 becomes 0600 and 0755 becomes 0700.
  fs::permissions(legacy() / "models.json", fs::perms(0644));
  fs::permissions(legacy() / "tools" / "node" / "bin" / "node", fs::perms(0755));
  fs::permissions(legacy() / "tools", fs::perms(0755));

  EXPECT_EQ(resolve_app_data_dir(), config());
  auto mode_of = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // The mask drops the file type and special bits, leaving the nine permission bits to compare.
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode_of(config()), 0700u);
  EXPECT_EQ(mode_of(config() / "models.json"), 0600u);
  EXPECT_EQ(mode_of(config() / "tools"), 0700u);
  EXPECT_EQ(mode_of(config() / "tools" / "node" / "bin"), 0700u);
  EXPECT_EQ(mode_of(config() / "tools" / "node" / "bin" / "node"), 0700u);
}

// Pins the order of migration: settings and models come before the database, tools and logs after
// it. The failure at the database therefore leaves the first two copied and the last two missing.
TEST_F(ConfigDirTest, FailedEntryStopsTheRestAndIsRetriedNextTime) {
  write_text(legacy() / "settings.json", "s");
  write_text(legacy() / "models.json", "m");
  // A named pipe is neither a regular file nor a folder, and the copy refuses it. This makes a
  // failure that also works when the tests run as root.
  ASSERT_EQ(::mkfifo((legacy() / "mirevakvorn.sqlite").c_str(), 0600), 0);  // cannot be copied
  write_text(legacy() / "tools" / "a", "a");
  write_text(legacy() / "logs" / "x.log", "x");

  EXPECT_EQ(resolve_app_data_dir(), config());
  EXPECT_TRUE(fs::exists(config() / "settings.json"));
  EXPECT_TRUE(fs::exists(config() / "models.json"));
  EXPECT_FALSE(fs::exists(config() / "mirevakvorn.sqlite"));
  EXPECT_FALSE(fs::exists(config() / "tools"));
  EXPECT_FALSE(fs::exists(config() / "logs"));

  fs::remove(legacy() / "mirevakvorn.sqlite");
  write_text(legacy() / "mirevakvorn.sqlite", "db");
  // With the obstacle gone, the same call picks up at the database and goes on to the entries
  // behind it.
  resolve_app_data_dir();
  EXPECT_EQ(read_text(config() / "mirevakvorn.sqlite"), "db");
  EXPECT_EQ(read_text(config() / "tools" / "a"), "a");
  EXPECT_EQ(read_text(config() / "logs" / "x.log"), "x");
}

// Presence is judged by the top-level folder alone. The first call creates tools, fails on the
// pipe inside it and never gets to logs.
TEST_F(ConfigDirTest, PartlyCopiedFolderCountsAsPresent) {
  write_text(legacy() / "tools" / "node", "n");
  ASSERT_EQ(::mkfifo((legacy() / "tools" / "pipe").c_str(), 0600), 0);
  write_text(legacy() / "logs" / "x.log", "x");

  resolve_app_data_dir();
  EXPECT_TRUE(fs::is_directory(config() / "tools"));
  EXPECT_FALSE(fs::exists(config() / "logs"));

  // Now tools exists and is skipped, pipe and all, so logs gets its turn. Whatever the first call
  // did not copy into tools stays missing.
  resolve_app_data_dir();
  EXPECT_FALSE(fs::exists(config() / "tools" / "pipe"));
  EXPECT_EQ(read_text(config() / "logs" / "x.log"), "x");
}

// In write-ahead mode, recent SQLite transactions may exist only in the -wal file, so the database
// copied alone could lack them.
TEST_F(ConfigDirTest, DatabaseTravelsWithItsWriteAheadFiles) {
  write_text(legacy() / "mirevakvorn.sqlite", "db");
  write_text(legacy() / "mirevakvorn.sqlite-wal", "wal");
  write_text(legacy() / "mirevakvorn.sqlite-shm", "shm");
  resolve_app_data_dir();
  EXPECT_EQ(read_text(config() / "mirevakvorn.sqlite"), "db");
  EXPECT_EQ(read_text(config() / "mirevakvorn.sqlite-wal"), "wal");
  EXPECT_EQ(read_text(config() / "mirevakvorn.sqlite-shm"), "shm");
}

TEST_F(ConfigDirTest, FailedWriteAheadCopyLeavesTheDatabaseMissingUntilRetried) {
  write_text(legacy() / "mirevakvorn.sqlite", "db");
  ASSERT_EQ(::mkfifo((legacy() / "mirevakvorn.sqlite-wal").c_str(), 0600), 0);
  resolve_app_data_dir();
  // The database must not appear without its -wal file: it would count as present, and the
  // application could open it without the latest transactions.
  EXPECT_FALSE(fs::exists(config() / "mirevakvorn.sqlite"));

  fs::remove(legacy() / "mirevakvorn.sqlite-wal");
  write_text(legacy() / "mirevakvorn.sqlite-wal", "wal");
  resolve_app_data_dir();
  EXPECT_EQ(read_text(config() / "mirevakvorn.sqlite"), "db");
  EXPECT_EQ(read_text(config() / "mirevakvorn.sqlite-wal"), "wal");
  // The earlier folder has no -shm file here, and its absence does not stop the copy.
  EXPECT_FALSE(fs::exists(config() / "mirevakvorn.sqlite-shm"));
}

// A regular file sits where the data folder should be, so nothing can be copied into it. The
// caller still gets the path, and the file keeps its content.
TEST_F(ConfigDirTest, UnwritableDestinationStillAnswersThePath) {
  write_text(legacy() / "settings.json", "s");
  write_text(config(), "a file where the folder belongs");
  EXPECT_EQ(resolve_app_data_dir(), config());
  EXPECT_EQ(read_text(config()), "a file where the folder belongs");
}

// Copying merges into an existing destination: a.txt is replaced, keep.txt has no counterpart in
// the source and stays, and empty folders are created too. This differs from migration, which
// leaves present entries alone.
TEST(CopyDirRecursive, CopiesTreesAndReplacesFiles) {
  const testing::TempDir root;
  write_text(root / "src/a.txt", "a");
  write_text(root / "src/sub/deeper/b.txt", "b");
  fs::create_directories(root / "src/empty");
  fs::create_symlink(root / "src/a.txt", root / "src/link.txt");
  write_text(root / "dst/a.txt", "old a");
  write_text(root / "dst/keep.txt", "kept");

  ASSERT_TRUE(copy_dir_recursive(root / "src", root / "dst"));
  EXPECT_EQ(read_text(root / "dst/a.txt"), "a");
  EXPECT_EQ(read_text(root / "dst/sub/deeper/b.txt"), "b");
  EXPECT_TRUE(fs::is_directory(root / "dst/empty"));
  EXPECT_EQ(read_text(root / "dst/keep.txt"), "kept");
  // A link to a file is copied as the file.
  EXPECT_FALSE(fs::is_symlink(root / "dst/link.txt"));
  EXPECT_EQ(read_text(root / "dst/link.txt"), "a");

  // A single file, into folders that do not exist yet.
  ASSERT_TRUE(copy_dir_recursive(root / "src/a.txt", root / "new/x/y.txt"));
  EXPECT_EQ(read_text(root / "new/x/y.txt"), "a");
}

TEST(CopyDirRecursive, ReportsTheFailingPath) {
  const testing::TempDir root;
  struct Case {
    const char* name;
    // Run just before the case's own copy. The cases share one root, so each uses its own numbered
    // source and destination names.
    std::function<void()> setup;
    fs::path source;
    fs::path destination;
    fs::path failing;
  };
  // ASSERT_EQ leaves the function with a plain return, so this lambda has to return void.
  const auto fifo = [&](const fs::path& p) {
    fs::create_directories(p.parent_path());
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  };
  // The failing path is the one the operation stumbled on, not always an argument. Copying to
  // d3/sub/s3.txt while d3 is a file reports d3/sub, the folder that could not be made. Problems
  // inside a source tree name the entry, such as s4/pipe.
  const std::vector<Case> cases = {
      {"missing source", [] {}, root / "nothing", root / "d1", root / "nothing"},
      {"destination folder blocked by a file",
       [&] {
         write_text(root / "s2/a", "a");
         write_text(root / "d2", "file");
       },
       root / "s2", root / "d2", root / "d2"},
      {"file's parent blocked by a file",
       [&] {
         write_text(root / "s3.txt", "x");
         write_text(root / "d3", "file");
       },
       root / "s3.txt", root / "d3/sub/s3.txt", root / "d3/sub"},
      {"special file", [&] { fifo(root / "s4/pipe"); }, root / "s4", root / "d4", root / "s4/pipe"},
      {"link to a folder is not entered",
       [&] {
         write_text(root / "real/x", "x");
         fs::create_directories(root / "s5");
         fs::create_directory_symlink(root / "real", root / "s5/loop");
       },
       root / "s5", root / "d5", root / "s5/loop"},
      {"dangling link", [&] { fs::create_symlink(root / "gone", root / "s6"); }, root / "s6", root / "d6", root / "s6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    const auto copied = copy_dir_recursive(c.source, c.destination);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().kind, AppError::Kind::Io);
    EXPECT_EQ(copied.error().path, c.failing.string());
    // Only the start is compared, since the reason after the path comes from the system and its
    // wording can vary.
    EXPECT_TRUE(copied.error().display().starts_with("IO 错误: " + c.failing.string() + ": "));
  }
}

TEST(CopyDirRecursive, UnlistableFolderIsReportedAndEarlierCopiesStay) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  const testing::TempDir root;
  write_text(root / "src/a/file", "a");
  fs::create_directories(root / "src/b");
  write_text(root / "src/b/file", "b");
  fs::permissions(root / "src/b", fs::perms::none);
  const auto copied = copy_dir_recursive(root / "src/b", root / "dst/b");
  // Access is given back before the first assertion, which may leave the test early, so that the
  // temporary folder can still be deleted.
  fs::permissions(root / "src/b", fs::perms::owner_all);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().path, (root / "src/b").string());
  // The destination folder is there although its source could not be listed: a failed copy does
  // not undo what it has made.
  EXPECT_TRUE(fs::is_directory(root / "dst/b"));
}

}  // namespace
}  // namespace mirevak::app

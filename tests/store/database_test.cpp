// Obtaining the handle and opening connections with the store's settings.

#include "store/database.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "store_test_support.h"

namespace mirevak::store {
namespace {

using testing::must;

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST(DatabaseTest, ANewConfigFolderGetsAPrivateFolderAndFile) {
  testing::TempDir dir;
  const auto config = dir.path() / "share" / "MirevakVorn";
  auto database = must(database_at_default_path(config));

  EXPECT_EQ(database.path(), config / "mirevakvorn.sqlite");
  EXPECT_EQ(mode_of(config), 0700u);
  EXPECT_EQ(mode_of(config.parent_path()), 0700u);
  EXPECT_EQ(mode_of(database.path()), 0600u);
  // The log files exist while a connection is open and share the file's mode.
  auto conn = must(open_connection(database));
  must(conn.execute("INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't')"));
  for (const char* suffix : {"-wal", "-shm"}) EXPECT_EQ(mode_of(database.path().string() + suffix), 0600u) << suffix;
}

TEST(DatabaseTest, ConnectionsCarryTheStoreSettings) {
  testing::TempDir dir;
  auto database = must(Database::open_at(dir.path() / "store.sqlite"));
  auto conn = must(open_connection(database));
  EXPECT_EQ(testing::single_text(conn, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(testing::single_text(conn, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(testing::single_text(conn, "PRAGMA synchronous"), "1");  // NORMAL
  EXPECT_EQ(testing::single_text(conn, "PRAGMA busy_timeout"), "5000");

  auto refused = conn.execute(
      "INSERT INTO conversations (id, project_id, title, created_at, updated_at) "
      "VALUES ('c', 'no-such-project', 't', 'x', 'x')");
  ASSERT_FALSE(refused) << "foreign keys are enforced";
  EXPECT_EQ(refused.error().kind, AppError::Kind::Sqlite);
}

// Connections close without folding the log into the file, so something
// else has to keep it short: otherwise every new connection reads it whole.
TEST(DatabaseTest, TheLogStaysShortWhenEveryConnectionCloses) {
  testing::TempDir dir;
  auto database = must(Database::open_at(dir.path() / "store.sqlite"));
  {
    auto conn = must(open_connection(database));
    testing::exec(conn,
                  "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't');"
                  "INSERT INTO conversations (id, project_id, title, created_at, updated_at)"
                  " VALUES ('c', 'p', 'C', 't', 't')");
  }
  const std::filesystem::path log = database.path().string() + "-wal";
  const std::string content(1 << 20, 'x');
  std::uintmax_t largest = 0;
  for (int i = 0; i < 12; ++i) {
    {
      auto conn = must(open_connection(database));
      must(
          conn.execute("INSERT INTO messages (id, conversation_id, role, content, created_at)"
                       " VALUES (?1, 'c', 'user', ?2, 't')",
                       std::to_string(i), content));
    }
    std::error_code ec;
    if (auto size = std::filesystem::file_size(log, ec); !ec) largest = std::max(largest, size);
  }
  EXPECT_LT(largest, std::uintmax_t{4} << 20);
  auto conn = must(open_connection(database));
  EXPECT_EQ(testing::single_text(conn, "SELECT count(*) FROM messages"), "12");
}

// Connections are kept for the next operation, but never across a file
// that took the database's name meanwhile (a backup put back): the new file
// is migrated and read, not the one the kept connections had open.
TEST(DatabaseTest, AFileReplacedUnderTheNameIsReadAfresh) {
  testing::TempDir dir;
  const auto file = dir.path() / "store.sqlite";
  auto database = must(Database::open_at(file));
  {
    auto conn = must(open_connection(database));
    testing::exec(conn,
                  "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't')");
  }
  const auto backup = dir.path() / "backup.sqlite";
  {
    auto raw = testing::raw_connection(backup);
    testing::exec(raw, "CREATE TABLE old_style (v INTEGER)");
  }
  // Put back as a restore does: the file alone, its old log gone.
  for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  std::filesystem::rename(backup, file);
  auto reopened = must(Database::open_at(file));
  auto conn = must(open_connection(reopened));
  EXPECT_EQ(testing::single_text(conn, "SELECT count(*) FROM projects"), "0");
  // The earlier handle is served from the new file as well.
  auto earlier = must(open_connection(database));
  EXPECT_EQ(testing::single_text(earlier, "SELECT count(*) FROM projects"), "0");
}

// Connections and their prepared statements are kept for the next
// operation: a statement prepared before another program changed the
// schema runs against the new schema, and a folder removed meanwhile is made
// again with a new file.
TEST(DatabaseTest, KeptConnectionsFollowSchemaChangesAndARemovedFolder) {
  testing::TempDir dir;
  const auto file = dir.path() / "config" / "store.sqlite";
  auto columns = [&] {
    auto conn = must(open_connection(must(Database::open_at(file))));
    auto statement = must(conn.prepare("SELECT * FROM projects"));
    must(statement.step());
    return statement.column_count();
  };
  const int before = columns();
  {
    auto raw = testing::raw_connection(file);
    testing::exec(raw, "ALTER TABLE projects ADD COLUMN extra TEXT");
  }
  EXPECT_EQ(columns(), before + 1);

  std::filesystem::remove_all(file.parent_path());
  EXPECT_EQ(columns(), before);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
}

TEST(DatabaseTest, AnExistingFileKeepsItsMode) {
  testing::TempDir dir;
  const auto file = dir.path() / "store.sqlite";
  { std::ofstream touch(file); }
  std::filesystem::permissions(file, std::filesystem::perms(0640));
  must(Database::open_at(file));
  EXPECT_EQ(mode_of(file), 0640u);
}

// A link planted at the database's name, dangling or not, is refused and
// nothing is written where it points; a linked folder above it is the
// user's own arrangement and works.
TEST(DatabaseTest, ALinkAtTheDatabaseNameIsRefused) {
  testing::TempDir dir;
  const auto config = dir.path() / "config";
  std::filesystem::create_directories(config);
  const auto file = config / "store.sqlite";
  const auto target = dir.path() / "elsewhere.sqlite";

  std::filesystem::create_symlink(target, file);
  EXPECT_FALSE(Database::open_at(file));
  EXPECT_FALSE(std::filesystem::exists(target));

  { std::ofstream(target) << ""; }
  EXPECT_FALSE(Database::open_at(file));
  EXPECT_EQ(std::filesystem::file_size(target), 0u);

  std::filesystem::remove(file);
  std::filesystem::create_directory_symlink(config, dir.path() / "linked");
  auto database = must(Database::open_at(dir.path() / "linked" / "store.sqlite"));
  must(open_connection(database));
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST(DatabaseTest, PathsSqliteCannotTakeFailAsSqliteErrors) {
  testing::TempDir dir;
  for (const std::string& name : {std::string("bad\xff.sqlite"), std::string("nul\0.sqlite", 11)}) {
    auto database = Database::open_at(dir.path() / name);
    ASSERT_FALSE(database);
    EXPECT_EQ(database.error().kind, AppError::Kind::Sqlite);
  }
}

TEST(DatabaseTest, AFolderThatCannotBeMadeIsAnIoErrorNamingIt) {
  testing::TempDir dir;
  const auto blocker = dir.path() / "file";
  { std::ofstream touch(blocker); }
  auto database = Database::open_at(blocker / "sub" / "store.sqlite");
  ASSERT_FALSE(database);
  EXPECT_EQ(database.error().kind, AppError::Kind::Io);
  EXPECT_EQ(database.error().path, (blocker / "sub").string());
}

TEST(DatabaseTest, AFileThatIsNoDatabaseGivesNoHandle) {
  testing::TempDir dir;
  const auto file = dir.path() / "store.sqlite";
  {
    std::ofstream out(file);
    out << std::string(4096, 'x');
  }
  auto database = Database::open_at(file);
  ASSERT_FALSE(database);
  EXPECT_EQ(database.error().kind, AppError::Kind::Sqlite);
  EXPECT_EQ(database.error().display(), "SQLite 错误: file is not a database");
}

TEST(DatabaseTest, ARelativePathThatLooksLikeAUriIsAPlainFile) {
  testing::TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto database = Database::open_at("file:store.sqlite?mode=ro");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(database) << database.error().display();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "file:store.sqlite?mode=ro"));
}

}  // namespace
}  // namespace mirevak::store

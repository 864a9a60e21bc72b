#include "store/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "base/fs.h"
#include "base/text.h"
#include "store/database_file.h"
#include "store/log.h"
#include "store/migration.h"

namespace mirevak::store {

namespace {

constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;

// SQLite would create a missing file with the umask's mode (usually 0644);
// the database holds user data, so it is made here first, readable by its
// owner only. SQLite gives its -wal and -shm files the same mode.
//
// No descriptor of the database file itself may be opened and closed here:
// closing any descriptor of a file drops every POSIX lock this process holds
// on it, SQLite's locks under live connections included. The file is
// therefore made under a private temporary name and linked into place; the
// link fails harmlessly when the file (or anything else) already stands
// there, and its descriptor is closed before the file bears the name.
Status create_private_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return {};
  if (errno != ENOENT) return fail(io_error_at(path, errno));
  std::string temporary = path + ".new-XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return fail(io_error_at(path, errno));
  ::fchmod(fd, 0600);
  ::close(fd);
  const int linked = ::link(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
  ::unlink(temporary.c_str());
  if (linked != 0 && linked != EEXIST) return fail(io_error_at(path, linked));
  return {};
}

// A link at the database's own name would have the store write wherever it
// points; the folders above it are the user's to arrange. The folder is
// therefore resolved once, and SQLite refuses any link it still meets.
Result<std::filesystem::path> resolved_database_path(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
  char* resolved = ::realpath(parent.c_str(), nullptr);
  if (resolved == nullptr) return fail(io_error_at(parent.string(), errno));
  std::filesystem::path full = std::filesystem::path(resolved) / path.filename();
  std::free(resolved);
  struct stat st {};
  if (::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return fail(AppError::io(path.string(), "the database path is a symbolic link"));
  return full;
}

// Switching a new file to write-ahead logging needs the other connections
// out of the way, and SQLite then answers "database is locked" at once
// instead of waiting. Threads that obtain a handle on a new file at the same
// time would fail; they retry as long as the busy wait would have waited.
Status enable_write_ahead_log(Connection& connection) {
  const auto deadline = std::chrono::steady_clock::now() + kBusyTimeout;
  for (;;) {
    int rc = sqlite3_exec(connection.handle(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return {};
    if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
      return fail(AppError::sqlite(sqlite3_errmsg(connection.handle())));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Every operation closes its own connection, and the last connection to
// close would fold the write-ahead log into the database file and delete it:
// fsyncs on every write, and one more when the next write starts a new log.
// Connections therefore close without that fold, and the log stays on disk,
// as durable as before. The next connection that finds none open rebuilds
// the log's index by reading the whole log, so a connection that closes
// while the log is larger than this folds it after all (SQLite does so only
// when no other connection is open; with others open, its own automatic
// checkpoints keep the log short). The bound weighs that read, paid by every
// operation, against the fold's fsyncs: 1 MiB turn checkpoints fold every
// second write, chat submissions only every few dozen.
constexpr sqlite3_int64 kFoldLogAbove = 2 << 20;

void fold_large_log(sqlite3* db) {
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK) return;
  if (log == nullptr || log->pMethods == nullptr) return;  // the log was never opened
  sqlite3_int64 size = 0;
  if (log->pMethods->xFileSize(log, &size) != SQLITE_OK) return;
  if (size > kFoldLogAbove) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
}

Result<Connection> open_failed(const std::string& path, AppError error) {
  database_log()->warn("Failed to open MirevakVorn database at {}: {}", path, error.source);
  return fail(std::move(error));
}

// The store's file name as SQLite receives it: valid UTF-8 without NUL (the
// error names the path as given), its folder resolved.
Result<std::string> sqlite_file_name(const std::filesystem::path& path) {
  const std::string& shown = path.native();
  if (shown.find('\0') != std::string::npos || !base::is_valid_utf8(shown))
    return fail(AppError::sqlite("the path is not valid UTF-8 or holds a NUL character"));
  return MV_TRY(resolved_database_path(path)).native();
}

// The handles obtained lately, by the path asked for. A handle is used again
// while a regular file stands at its resolved name, so the folder is neither
// made nor resolved again on every call; once the file is gone (its folder
// removed or moved away), the next call starts over and makes both anew. A
// file that another took the place of is caught by the migration check.
class KnownDatabases {
 public:
  template <class Make>
  Result<Database> find_or_make(const std::filesystem::path& path, Make&& make) {
    {
      std::lock_guard lock(mutex_);
      for (const auto& known : known_) {
        if (known.path() != path) continue;
        struct stat st {};
        if (::lstat(known.file().c_str(), &st) == 0 && S_ISREG(st.st_mode) && !known.shared()->retired()) return known;
        break;
      }
    }
    auto made = MV_TRY(make());
    std::lock_guard lock(mutex_);
    std::erase_if(known_, [&](const Database& known) { return known.path() == path; });
    known_.insert(known_.begin(), made);
    if (known_.size() > kKnown) known_.pop_back();
    return made;
  }

 private:
  // The application uses one file; tests and tools go through many.
  static constexpr std::size_t kKnown = 4;
  std::mutex mutex_;
  std::vector<Database> known_;  // the last made first
};

}  // namespace

Result<Database> Database::open_at(const std::filesystem::path& path) {
  static KnownDatabases known;
  auto make = [&]() -> Result<Database> {
    if (auto parent = path.parent_path(); !parent.empty()) MV_TRY(base::create_private_dirs(parent));
    auto file = sqlite_file_name(path);
    if (!file) {
      database_log()->warn("Failed to open MirevakVorn database at {}: {}", path.string(), file.error().display());
      return fail(std::move(file.error()));
    }
    auto shared = database_file(*file);
    return Database(path, std::move(*file), std::move(shared));
  };
  Database database = MV_TRY(known.find_or_make(path, make));
  auto marks = [&]() -> Result<DatabaseFile::SchemaMarks> {
    auto connection = MV_TRY(open_connection(database));
    auto read = [&](const char* pragma) -> Result<std::int64_t> {
      auto value = MV_TRY(connection.query_one(pragma, [](Row& r) { return r.int64(0); }));
      return value.value_or(0);
    };
    const std::int64_t user_version = MV_TRY(read("PRAGMA user_version"));
    return DatabaseFile::SchemaMarks{user_version, MV_TRY(read("PRAGMA schema_version"))};
  };
  MV_TRY(database.shared()->migrate_once([&] { return migrate_database(database); }, marks));
  return database;
}

Result<Database> database_at_default_path(const std::filesystem::path& config_dir) {
  return Database::open_at(config_dir / kDatabaseFileName);
}

Result<Connection> open_connection(const Database& database) {
  const auto& shared = database.shared();
  if (auto kept = shared->take_kept(); kept.db != nullptr) {
    Connection connection = Connection::adopt(kept.db, std::move(kept.statements));
    connection.before_close(fold_large_log);
    connection.set_home(shared);
    connection.keep_statements();
    return connection;
  }
  const std::string& shown = database.path().native();
  if (auto created = create_private_file(database.file()); !created)
    return open_failed(shown, std::move(created.error()));
  auto connection = Connection::open(database.file(), kOpenFlags, kBusyTimeout);
  if (!connection) return open_failed(shown, std::move(connection.error()));
  sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  connection->before_close(fold_large_log);

  MV_TRY(connection->execute("PRAGMA foreign_keys = ON"));
  MV_TRY(enable_write_ahead_log(*connection));
  MV_TRY(connection->execute("PRAGMA synchronous = NORMAL"));
  // Kept connections seldom close, so the log is folded by SQLite's own
  // checkpoints after commits; at this size (2 MiB of pages) the log stays
  // as short as the fold on close kept it.
  MV_TRY(connection->execute_batch("PRAGMA wal_autocheckpoint = 512"));
  shared->lend(connection->handle());
  connection->set_home(shared);
  connection->keep_statements();
  return connection;
}

void fold_write_ahead_log(const std::filesystem::path& path) {
  auto file = sqlite_file_name(path);
  if (!file) return;
  struct stat st {};
  if (::lstat(file->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  database_file(*file)->close_kept();
  // Without SQLITE_OPEN_CREATE: a file removed meanwhile is not made again.
  auto connection = Connection::open(*file, kOpenFlags & ~SQLITE_OPEN_CREATE, kBusyTimeout);
  if (!connection) return;
  // The last connection of every process to close folds the log as well and
  // removes it; with others still open, the checkpoint folds what it can.
  int rc = sqlite3_exec(connection->handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK)
    database_log()->warn("Failed to fold the MirevakVorn database log at {}: {}", path.string(),
                         sqlite3_errmsg(connection->handle()));
}

}  // namespace mirevak::store

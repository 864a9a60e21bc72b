#include "store/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "base/text.h"
#include "store/log.h"
#include "store/migration.h"

namespace mirevak::store {

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// Creates the missing folders of `dir`, each with mode 0700; existing ones
// are left as they are.
Status create_private_dirs(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> missing;
  for (auto p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) break;
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return fail(io_error_at(dir.string(), errno));
  }
  return {};
}

// SQLite would create a missing file with the umask's mode (usually 0644);
// the database holds user data, so it is created here first, readable by
// its owner only. SQLite gives its -wal and -shm files the same mode.
void create_private_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  // A failure is left for SQLite's own open to report.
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

}  // namespace

Result<Database> Database::open_at(const std::filesystem::path& path) {
  Database database(path);
  if (auto parent = path.parent_path(); !parent.empty()) {
    if (auto made = create_private_dirs(parent); !made) return fail(std::move(made.error()));
  }
  if (auto migrated = migrate_database(database); !migrated) return fail(std::move(migrated.error()));
  return database;
}

Result<Database> database_at_default_path(const std::filesystem::path& config_dir) {
  return Database::open_at(config_dir / kDatabaseFileName);
}

Result<Connection> open_connection(const Database& database) {
  const std::string& shown = database.path().native();
  if (shown.find('\0') != std::string::npos || !base::is_valid_utf8(shown))
    return open_failed(shown, AppError::sqlite("the path is not valid UTF-8 or holds a NUL character"));
  // With URI names on, a relative path beginning with "file:" would be read
  // as a URI; "./" keeps it a plain file name.
  std::string path = shown.starts_with("file:") ? "./" + shown : shown;

  create_private_file(path);
  auto connection = Connection::open(path, kOpenFlags, kBusyTimeout);
  if (!connection) return open_failed(shown, std::move(connection.error()));
  sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  connection->before_close(fold_large_log);

  if (auto done = connection->execute("PRAGMA foreign_keys = ON"); !done) return fail(std::move(done.error()));
  if (auto done = enable_write_ahead_log(*connection); !done) return fail(std::move(done.error()));
  if (auto done = connection->execute("PRAGMA synchronous = NORMAL"); !done) return fail(std::move(done.error()));
  return connection;
}

}  // namespace mirevak::store

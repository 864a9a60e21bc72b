#pragma once
// The store's handle and its connections.
//
// A Database is the path of the database file and the process's shared state
// of that file (database_file.h). Every store operation obtains its own
// connection with open_connection, uses it on the calling thread and ends it
// before it returns; an ended connection is kept for the next operation.
// Obtaining a handle brings the file's schema up to date, once per process
// and file.

#include <chrono>
#include <filesystem>
#include <string>

#include <memory>

#include "base/error.h"
#include "store/connection.h"

namespace mirevak::store {

class DatabaseFile;

inline constexpr const char* kDatabaseFileName = "mirevakvorn.sqlite";
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};
// How long a write of this process waits for its writers ahead of it. Each
// of them waits up to kBusyTimeout for another program's lock and then
// writes, so the queue has a wait of its own: another program holding the
// lock for up to the busy timeout makes writes here wait, never fail.
inline constexpr std::chrono::milliseconds kWriterQueueWait{60'000};

class Database {
 public:
  // Creates the file's folder when missing (new folders get mode 0700), runs
  // the migration and answers the handle. A failed migration gives no handle.
  static Result<Database> open_at(const std::filesystem::path& path);

  const std::filesystem::path& path() const { return path_; }
  // The name SQLite opens: the same file, its folder resolved (an absolute
  // path, so no URI reading applies either).
  const std::string& file() const { return file_; }
  const std::shared_ptr<DatabaseFile>& shared() const { return shared_; }

 private:
  Database(std::filesystem::path path, std::string file, std::shared_ptr<DatabaseFile> shared)
      : path_(std::move(path)), file_(std::move(file)), shared_(std::move(shared)) {}

  std::filesystem::path path_;
  std::string file_;
  std::shared_ptr<DatabaseFile> shared_;
};

// The handle of kDatabaseFileName in the configuration directory.
Result<Database> database_at_default_path(const std::filesystem::path& config_dir);

// Opens a connection with the store's settings: read-write, create, URI
// names, no per-connection mutex, no symbolic link at the file's name; a
// 5-second busy wait; foreign keys on, write-ahead logging, synchronous
// NORMAL. A new database file is created with mode 0600.
Result<Connection> open_connection(const Database& database);

// At the normal exit: closes the kept connections of `file` and folds the
// write-ahead log into the database file, so that the file alone holds every
// committed write (a backup or a copy of it then misses nothing). Does
// nothing when there is no such file; a failure is logged.
void fold_write_ahead_log(const std::filesystem::path& file);

}  // namespace mirevak::store

#pragma once
// The store's handle and its connections.
//
// A Database is only the path of the database file: no open connection, no
// cache, no lock. Every store operation opens its own connection with
// open_connection, uses it on the calling thread and closes it before it
// returns. Obtaining a handle brings the file's schema up to date.

#include <chrono>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "store/connection.h"

namespace mirevak::store {

inline constexpr const char* kDatabaseFileName = "mirevakvorn.sqlite";
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

class Database {
 public:
  // Creates the file's folder when missing (new folders get mode 0700), runs
  // the migration and answers the handle. A failed migration gives no handle.
  static Result<Database> open_at(const std::filesystem::path& path);

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit Database(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
};

// The handle of kDatabaseFileName in the configuration directory.
Result<Database> database_at_default_path(const std::filesystem::path& config_dir);

// Opens a connection with the store's settings: read-write, create, URI
// names, no per-connection mutex; a 5-second busy wait; foreign keys on,
// write-ahead logging, synchronous NORMAL. A new database file is created
// with mode 0600.
Result<Connection> open_connection(const Database& database);

}  // namespace mirevak::store

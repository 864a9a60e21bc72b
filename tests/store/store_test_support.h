#pragma once
// Shared helpers of the store tests: a temporary folder, raw connections for
// building older database files, fixture files and a schema description.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/connection.h"
#include "store/database.h"

#include "support/temp_dir.h"

namespace mirevak::store::testing {

using mirevak::testing::TempDir;

// A plain connection: foreign keys off, as an older version's file was
// written; the busy wait is short so that lock tests do not linger.
Connection raw_connection(const std::filesystem::path& file,
                          std::chrono::milliseconds busy_timeout = std::chrono::milliseconds(5000));

// Runs SQL that must succeed.
void exec(Connection& connection, const std::string& sql);

// The text of tests/store/fixtures/<name>.
std::string fixture_text(const std::string& name);

// Writes a database file from a fixture's SQL.
void build_from_fixture(const std::filesystem::path& file, const std::string& fixture);

// The first column of every row, as text (NULL as "NULL").
std::vector<std::string> column_texts(Connection& connection, const std::string& sql);
// The first column of the first row, as text (NULL as "NULL").
std::string single_text(Connection& connection, const std::string& sql);
std::int64_t user_version(Connection& connection);

// Each table with its columns (order ignored: migrated files add columns at
// the end), foreign keys and indexes, as comparable texts.
std::map<std::string, std::vector<std::string>> schema_shape(Connection& connection);

// Unwraps a Result in a test, failing with the error's display text.
template <class T>
T must(Result<T> result) {
  if (!result) {
    ADD_FAILURE() << result.error().display();
    throw std::runtime_error(result.error().display());
  }
  return std::move(*result);
}
inline void must(Status status) {
  if (!status) {
    ADD_FAILURE() << status.error().display();
    throw std::runtime_error(status.error().display());
  }
}

// A fresh store database for each test, with connections opened on demand.
class StoreDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = std::make_unique<Database>(must(Database::open_at(dir_.path() / "store.sqlite")));
  }

  const Database& database() const { return *database_; }
  Connection connect() const { return must(open_connection(*database_)); }

  TempDir dir_;
  std::unique_ptr<Database> database_;
};

// The display text of a failed result, or "<ok>".
template <class T>
std::string error_text(const Result<T>& result) {
  return result ? "<ok>" : result.error().display();
}

// A stored time stamp `i` seconds into the first day of 2024 (UTC), so that
// stamps sort as their numbers do.
std::string stamp(int i);

}  // namespace mirevak::store::testing

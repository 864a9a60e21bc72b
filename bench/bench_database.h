#pragma once
// A store database in a fresh temporary folder for a benchmark; the folder is
// removed when the benchmark is done with it.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/error.h"
#include "store/database.h"

namespace mirevak::bench_support {

// Set-up steps have no way to fail a benchmark but an exception.
template <class T>
void check(const Result<T>& result) {
  if (!result) throw std::runtime_error(result.error().display());
}

struct BenchDatabase {
  std::filesystem::path dir;
  std::optional<store::Database> database;

  BenchDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mv-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    database = *store::Database::open_at(dir / "bench.sqlite");
  }
  ~BenchDatabase() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;

  // Runs `script` on a new connection and answers that connection, still
  // open, for set-up that is to happen while it is.
  store::Connection seed(std::string_view script) {
    auto connection = store::open_connection(*database);
    check(connection);
    check(connection->execute_batch(script));
    return std::move(*connection);
  }
};

}  // namespace mirevak::bench_support

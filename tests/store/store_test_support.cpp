/*
 * Opens plain SQLite connections, fills database files from SQL fixtures and turns query results
 * and whole schemas into texts that tests can compare. Everything goes through must, so a failed
 * statement reports a test failure and throws instead of handing back a partial result. The
 * readers build on each other: single_text and schema_shape both use column_texts, and a fixture
 * file is opened by raw_connection and filled by exec.
 */
#include "store_test_support.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <sqlite3.h>

namespace mirevak::store::testing {

// Creates the file if it does not exist. The timeout is how long a statement waits for another
// connection's lock before it fails as busy.
Connection raw_connection(const std::filesystem::path& file, std::chrono::milliseconds busy_timeout) {
  auto connection = must(Connection::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, busy_timeout));
  // Test files need not survive a power cut.
  exec(connection, "PRAGMA synchronous = OFF");
  return connection;
}

void exec(Connection& connection, const std::string& sql) { must(connection.execute_batch(sql)); }

std::string fixture_text(const std::string& name) {
  std::ifstream in(std::filesystem::path(MV_TEST_SOURCE_DIR) / "store" / "fixtures" / name);
  // Without this check a missing file would read as empty text, which runs as valid SQL and leaves
  // an empty database.
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void build_from_fixture(const std::filesystem::path& file, const std::string& fixture) {
  auto connection = raw_connection(file);
  exec(connection, fixture_text(fixture));
}

std::vector<std::string> column_texts(Connection& connection, const std::string& sql) {
  auto statement = must(connection.prepare(sql));
  std::vector<std::string> out;
  while (must(statement.step())) {
    // The type is asked for before the value is read, because reading a column as another type can
    // convert it. Whatever is neither NULL nor text is read as an integer.
    switch (sqlite3_column_type(statement.handle(), 0)) {
      case SQLITE_NULL: out.push_back("NULL"); break;
      case SQLITE_TEXT: out.push_back(must(statement.text(0))); break;
      default: out.push_back(std::to_string(must(statement.int64(0))));
    }
  }
  return out;
}

std::string single_text(Connection& connection, const std::string& sql) {
  auto texts = column_texts(connection, sql);
  // "<no row>" keeps an empty result apart from a row whose value is NULL, which gives "NULL".
  return texts.empty() ? "<no row>" : texts.front();
}

std::int64_t user_version(Connection& connection) {
  return must(connection.query_one("PRAGMA user_version", [](Row& r) { return r.int64(0); })).value();
}

std::map<std::string, std::vector<std::string>> schema_shape(Connection& connection) {
  std::map<std::string, std::vector<std::string>> shape;
  auto tables =
      column_texts(connection, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  for (const auto& table : tables) {
    std::vector<std::string> lines;
    auto columns = must(connection.query_all(fmt::format("PRAGMA table_info({})", table), [](Row& r) {
      return fmt::format("column {} {} notnull={} default={} pk={}", r.text(1), r.text(2), r.int64(3),
                         r.is_null(4) ? "NULL" : r.text(4), r.int64(5));
    }));
    auto keys = must(connection.query_all(fmt::format("PRAGMA foreign_key_list({})", table), [](Row& r) {
      return fmt::format("foreign key {} -> {}({}) on delete {}", r.text(3), r.text(2), r.text(4), r.text(6));
    }));
    // origin tells how the index came about: "c" for CREATE INDEX, "u" for a UNIQUE constraint,
    // "pk" for a primary key.
    struct Index {
      std::string name, origin;
      std::int64_t unique, partial;
    };
    auto indexes = must(connection.query_all(fmt::format("PRAGMA index_list({})", table), [](Row& r) {
      return Index{r.text(1), r.text(3), r.int64(2), r.int64(4)};
    }));
    for (const auto& index : indexes) {
      auto keys_of_index = must(connection.query_all(fmt::format("PRAGMA index_xinfo({})", index.name), [](Row& r) {
        // index_xinfo also lists columns that are stored in the index without being part of its
        // key, such as the rowid. They give an empty text, which the loop below leaves out.
        if (r.int64(5) == 0) return std::string();
        // A key that is an expression has no column name.
        return fmt::format("{}{}", r.is_null(2) ? "<expression>" : r.text(2), r.int64(3) ? " DESC" : "");
      }));
      std::string columns_text;
      for (const auto& k : keys_of_index) {
        if (!k.empty()) columns_text += (columns_text.empty() ? "" : ", ") + k;
      }
      // Indexes made by constraints are named by SQLite; only their shape counts.
      std::string name = index.origin == "c" ? index.name : "(" + index.origin + ")";
      lines.push_back(
          fmt::format("index {} unique={} partial={} on ({})", name, index.unique, index.partial, columns_text));
    }
    lines.insert(lines.end(), columns.begin(), columns.end());
    lines.insert(lines.end(), keys.begin(), keys.end());
    // Columns added by a migration stand at the end of the table, so lines are compared sorted and
    // not in table order.
    std::sort(lines.begin(), lines.end());
    shape[table] = lines;
  }
  return shape;
}

// For example, 3661 gives 01:01:01. The padding to two digits makes the texts sort as the numbers
// do, and i has to stay below 86400 to remain within the day.
std::string stamp(int i) { return fmt::format("2024-01-01T{:02}:{:02}:{:02}+00:00", i / 3600, i / 60 % 60, i % 60); }

}  // namespace mirevak::store::testing

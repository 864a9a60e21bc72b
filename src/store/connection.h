#pragma once
// An open SQLite connection, owned by one thread for its whole life.
//
//   auto n = conn.execute("UPDATE projects SET name = ?1 WHERE id = ?2", name, id);
//   auto project = conn.query_one("SELECT ... WHERE id = ?1", map_project, id);
//   auto names = conn.query_all("SELECT name FROM projects", [](Row& r) { return r.text(0); });
//
// A mapper takes a Row& and answers T or Result<T>; a failed column read in
// it fails the query with the Sqlite error.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "store/statement.h"
#include "store/statement_cache.h"

struct sqlite3;

namespace mirevak::store {

namespace detail {
template <class T>
struct unwrap_result {
  using type = T;
};
template <class T>
struct unwrap_result<Result<T>> {
  using type = T;
};
template <class Mapper>
using mapped_t = typename unwrap_result<std::remove_cvref_t<std::invoke_result_t<Mapper&, Row&>>>::type;
}  // namespace detail

// Where a connection of the store comes from and returns to: the process's
// shared state of one database file (database.cpp).
class ConnectionHome {
 public:
  virtual ~ConnectionHome() = default;
  // Takes an ending connection's handle, with its prepared statements, back
  // for reuse; false leaves both to be closed.
  virtual bool take_back(sqlite3* db, std::unique_ptr<StatementCache>& statements) = 0;
  // Orders this process's writers of the file, so that they queue here
  // instead of sleeping in SQLite's busy wait, which stays for other
  // processes.
  virtual std::timed_mutex& writers() = 0;
};

class Connection {
 public:
  // SQLite's open flags as such; the store's own settings are applied by
  // open_connection (database.h).
  static Result<Connection> open(const std::string& path, int flags, std::chrono::milliseconds busy_timeout);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Prepares exactly one statement; trailing statements are refused so that
  // none is silently skipped. A connection of the store keeps its prepared
  // statements: the same text is compiled once and reused.
  Result<Statement> prepare(std::string_view sql);

  // Runs one statement with its parameters bound to ?1, ?2, ...; rows it
  // yields are ignored. Answers the number of rows changed.
  template <class... Args>
  Result<std::int64_t> execute(std::string_view sql, const Args&... args) {
    auto statement = MV_TRY(prepare(sql));
    MV_TRY(statement.bind_all(args...));
    auto queued = MV_TRY(queue_single_write(statement));
    MV_TRY(statement.run());
    return changes();
  }

  // Runs a script of statements without parameters.
  Status execute_batch(std::string_view sql);

  // The first row mapped, or none when the query yields no row.
  template <class Mapper, class... Args>
  Result<std::optional<detail::mapped_t<Mapper>>> query_one(std::string_view sql, Mapper&& mapper,
                                                            const Args&... args) {
    using T = detail::mapped_t<Mapper>;
    auto statement = MV_TRY(prepare_bound(sql, args...));
    auto row = MV_TRY(statement.step());
    if (!row) return std::optional<T>();
    auto value = MV_TRY(map_row(statement, mapper));
    return std::optional<T>(std::move(value));
  }

  // Every row mapped, in the order SQLite yields them.
  template <class Mapper, class... Args>
  Result<std::vector<detail::mapped_t<Mapper>>> query_all(std::string_view sql, Mapper&& mapper, const Args&... args) {
    using T = detail::mapped_t<Mapper>;
    auto statement = MV_TRY(prepare_bound(sql, args...));
    std::vector<T> out;
    for (;;) {
      auto row = MV_TRY(statement.step());
      if (!row) return out;
      auto value = MV_TRY(map_row(statement, mapper));
      out.push_back(std::move(value));
    }
  }

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  sqlite3* handle() const { return db_; }

  // A step run on the handle just before the connection closes.
  using CloseStep = void (*)(sqlite3*);
  void before_close(CloseStep step) { before_close_ = step; }

  // A handle opened before, now owned by the new connection, with the
  // statements it kept.
  static Connection adopt(sqlite3* db, std::unique_ptr<StatementCache> statements) {
    Connection connection(db);
    connection.statements_ = std::move(statements);
    return connection;
  }
  // From now on, statements are kept for reuse.
  void keep_statements() {
    if (!statements_) statements_ = std::make_unique<StatementCache>();
  }
  // The home the handle returns to when the connection ends, unless a
  // transaction or a statement is still open on it.
  void set_home(std::shared_ptr<ConnectionHome> home) { home_ = std::move(home); }
  ConnectionHome* home() const { return home_.get(); }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  // A write outside a transaction takes its place among this process's
  // writers as a transaction does (Transaction::begin): racing one, it
  // would otherwise sleep in SQLite's busy wait for milliseconds at a time.
  // Nothing is held for a read, or inside a transaction.
  Result<std::unique_lock<std::timed_mutex>> queue_single_write(const Statement& statement);
  void close();

  template <class... Args>
  Result<Statement> prepare_bound(std::string_view sql, const Args&... args) {
    auto statement = prepare(sql);
    if (!statement) return statement;
    MV_TRY(statement->bind_all(args...));
    return statement;
  }

  template <class Mapper>
  static Result<detail::mapped_t<Mapper>> map_row(const Statement& statement, Mapper& mapper) {
    using T = detail::mapped_t<Mapper>;
    Row row(statement);
    Result<T> value = mapper(row);
    if (row.error()) return fail(*row.error());
    return value;
  }

  sqlite3* db_ = nullptr;
  CloseStep before_close_ = nullptr;
  std::shared_ptr<ConnectionHome> home_;
  std::unique_ptr<StatementCache> statements_;
};

}  // namespace mirevak::store

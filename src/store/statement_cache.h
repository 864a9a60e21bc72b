#pragma once
// The prepared statements of one connection, kept for their next use.
//
// Preparing compiles the SQL against the schema each time; a connection
// that lives for the process's life runs the same few dozen statements over
// and over, so each one is compiled once and then only reset. SQLite
// compiles a kept statement again by itself when the schema changes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3_stmt;

namespace mirevak::store {

class StatementCache {
 public:
  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  // Finalizes every idle statement (the connection closes after it).
  ~StatementCache();

  // An idle statement prepared from exactly `sql`, now in use; null when
  // there is none.
  sqlite3_stmt* take(std::string_view sql);
  // Resets a statement that is no longer in use and keeps it; one that is
  // kept already, or one beyond the limit, is finalized instead.
  void put_back(sqlite3_stmt* stmt);

  std::size_t size() const { return idle_.size(); }

 private:
  // Statements built from changing text (lists of placeholders) do not
  // crowd the cache out: beyond this many, statements are finalized.
  static constexpr std::size_t kMaxStatements = 96;

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, sqlite3_stmt*, Hash, std::equal_to<>> idle_;
};

}  // namespace mirevak::store

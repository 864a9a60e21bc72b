/*
 * Keeps idle prepared statements by their SQL text, lending each to one user at a time.
 */
#include "store/statement_cache.h"

#include <sqlite3.h>

namespace mirevak::store {

StatementCache::~StatementCache() {
  for (auto& [sql, stmt] : idle_) sqlite3_finalize(stmt);
}

sqlite3_stmt* StatementCache::take(std::string_view sql) {
  auto it = idle_.find(sql);
  if (it == idle_.end()) return nullptr;
  sqlite3_stmt* stmt = it->second;
  idle_.erase(it);
  return stmt;
}

void StatementCache::put_back(sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  const char* sql = sqlite3_sql(stmt);
  // Two statements with equal text can be in use together; the second one returned finds its key
  // taken.
  if (sql == nullptr || idle_.size() >= kMaxStatements || !idle_.emplace(sql, stmt).second) sqlite3_finalize(stmt);
}

}  // namespace mirevak::store

/*
 * Owns one SQLite handle from opening to closing and prepares statements on it. A connection may
 * have a home, which can take the handle back on close together with the kept statements; without
 * one, or when the handle is still in use, the handle is closed instead. Moving a connection hands
 * over the handle, the home and the statements and leaves the source with nothing to close.
 */
#include "store/connection.h"

#include "store/database.h"

#include <cctype>

#include <sqlite3.h>

namespace mirevak::store {

namespace {

// True when the text holds only white space and SQL comments.
bool only_blank_or_comments(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size()) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    // Stray semicolons count as blank: after the first statement of "SELECT 1;; -- end" the rest
    // is "; -- end", which is accepted.
    if (std::isspace(c) || c == ';') {
      ++i;
    } else if (rest.substr(i, 2) == "--") {
      auto end = rest.find('\n', i);
      i = end == std::string_view::npos ? rest.size() : end + 1;
    } else if (rest.substr(i, 2) == "/*") {
      auto end = rest.find("*/", i + 2);
      i = end == std::string_view::npos ? rest.size() : end + 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<Connection> Connection::open(const std::string& path, int flags, std::chrono::milliseconds busy_timeout) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails. It holds the message and still
    // has to be closed, so the text is copied before the close.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return fail(AppError::sqlite(std::move(message)));
  }
  Connection connection(db);
  if (sqlite3_busy_timeout(db, static_cast<int>(busy_timeout.count())) != SQLITE_OK)
    return fail(AppError::sqlite(sqlite3_errmsg(db)));
  return connection;
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      before_close_(std::exchange(other.before_close_, nullptr)),
      home_(std::move(other.home_)),
      statements_(std::move(other.statements_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    before_close_ = std::exchange(other.before_close_, nullptr);
    home_ = std::move(other.home_);
    statements_ = std::move(other.statements_);
  }
  return *this;
}

Connection::~Connection() { close(); }

namespace {

// Whether every statement of the handle has ended: none is still stepping
// (kept statements are idle and reset).
bool no_statement_running(sqlite3* db) {
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt != nullptr; stmt = sqlite3_next_stmt(db, stmt)) {
    if (sqlite3_stmt_busy(stmt)) return false;
  }
  return true;
}

}  // namespace

void Connection::close() {
  if (!db_) return;
  // A handle goes home only outside a transaction and with no statement mid-step; otherwise its
  // next user would inherit an open transaction or a running read.
  const bool clean = sqlite3_get_autocommit(db_) && no_statement_running(db_);
  if (home_ && clean && home_->take_back(db_, statements_)) {
    db_ = nullptr;
    home_.reset();
    return;
  }
  home_.reset();
  statements_.reset();
  if (before_close_) before_close_(db_);
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

Result<Statement> Connection::prepare(std::string_view sql) {
  if (statements_) {
    if (sqlite3_stmt* kept = statements_->take(sql)) return Statement(db_, kept, statements_.get());
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const unsigned flags = statements_ ? SQLITE_PREPARE_PERSISTENT : 0;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), flags, &stmt, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(AppError::sqlite(sqlite3_errmsg(db_)));
  }
  Statement statement(db_, stmt, statements_.get());
  std::size_t used = tail ? static_cast<std::size_t>(tail - sql.data()) : sql.size();
  if (!only_blank_or_comments(sql.substr(used))) {
    statement.cache_ = nullptr;  // refused text is not kept
    return fail(AppError::sqlite("more than one statement in one call"));
  }
  // SQLite reports success with a null statement for empty or comment-only text, so this case
  // needs its own check.
  if (!stmt) return fail(AppError::sqlite("the SQL text holds no statement"));
  return statement;
}

Status Connection::execute_batch(std::string_view sql) {
  // sqlite3_exec needs a terminating NUL, which a string_view does not promise. It stops at the
  // first error, and the statements before it stay in effect unless a transaction surrounds them.
  std::string script(sql);
  char* error = nullptr;
  int rc = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &error);
  if (rc == SQLITE_OK) return {};
  std::string message = error ? error : sqlite3_errmsg(db_);
  sqlite3_free(error);
  return fail(AppError::sqlite(std::move(message)));
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

Result<std::unique_lock<std::timed_mutex>> Connection::queue_single_write(const Statement& statement) {
  // An empty lock means there is nothing to queue for: the connection has no home, a transaction
  // is already open, or the statement only reads. Otherwise the caller must keep the returned lock
  // while the write runs, and a wait that times out answers SQLite's busy text.
  if (!home_ || !sqlite3_get_autocommit(db_) || sqlite3_stmt_readonly(statement.handle()))
    return std::unique_lock<std::timed_mutex>();
  std::unique_lock writing(home_->writers(), std::defer_lock);
  if (!writing.try_lock_for(kWriterQueueWait)) return fail(AppError::sqlite(sqlite3_errstr(SQLITE_BUSY)));
  return writing;
}

}  // namespace mirevak::store

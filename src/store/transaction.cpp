/*
 * Ties a SQLite write transaction to the in-process writer lock, taking the lock first and
 * releasing it last; a null connection_ marks the end.
 */
#include "store/transaction.h"

#include <utility>

#include <sqlite3.h>

#include "store/database.h"

namespace mirevak::store {

Result<Transaction> Transaction::begin(Connection& connection) {
  std::unique_lock<std::timed_mutex> writing;
  if (ConnectionHome* home = connection.home()) {
    writing = std::unique_lock(home->writers(), std::defer_lock);
    if (!writing.try_lock_for(kWriterQueueWait)) return fail(AppError::sqlite(sqlite3_errstr(SQLITE_BUSY)));
  }
  // If this fails, the local lock is released on return.
  MV_TRY(connection.execute_batch("BEGIN IMMEDIATE"));
  return Transaction(connection, std::move(writing));
}

// Emptying the source turns its destructor's rollback into a no-op.
Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), writing_(std::move(other.writing_)) {}

Transaction::~Transaction() { rollback(); }

Status Transaction::commit() {
  if (!connection_) return fail(AppError::sqlite("the transaction has already ended"));
  // On failure connection_ stays set, so the destructor still rolls back.
  MV_TRY(connection_->execute_batch("COMMIT"));
  connection_ = nullptr;
  if (writing_.owns_lock()) writing_.unlock();
  return {};
}

void Transaction::rollback() {
  if (!connection_) return;
  // A failed statement may already have ended the transaction.
  if (!sqlite3_get_autocommit(connection_->handle())) (void)connection_->execute_batch("ROLLBACK");
  connection_ = nullptr;
  if (writing_.owns_lock()) writing_.unlock();
}

}  // namespace mirevak::store

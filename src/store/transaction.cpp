#include "store/transaction.h"

#include <utility>

#include <sqlite3.h>

namespace mirevak::store {

Result<Transaction> Transaction::begin(Connection& connection) {
  if (auto begun = connection.execute_batch("BEGIN IMMEDIATE"); !begun) return fail(std::move(begun.error()));
  return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() { rollback(); }

Status Transaction::commit() {
  if (!connection_) return fail(AppError::sqlite("the transaction has already ended"));
  if (auto committed = connection_->execute_batch("COMMIT"); !committed) return committed;
  connection_ = nullptr;
  return {};
}

void Transaction::rollback() {
  if (!connection_) return;
  // A failed statement may already have ended the transaction.
  if (!sqlite3_get_autocommit(connection_->handle())) (void)connection_->execute_batch("ROLLBACK");
  connection_ = nullptr;
}

}  // namespace mirevak::store

#pragma once
// A write transaction. It always begins with "BEGIN IMMEDIATE", which takes
// the write lock at once and so waits for the busy timeout when another
// connection writes. A deferred transaction that reads and then writes would
// instead fail at its first write with "database is locked", without waiting.
// A transaction that is not committed is rolled back when it goes out of scope.
// On a store connection it first takes its file's in-process writer lock
// (ConnectionHome::writers), waiting at most kWriterQueueWait, so writers of
// this process queue without sleeping in SQLite's busy wait.
//
//   auto tx = Transaction::begin(conn);
//   if (!tx) return fail(tx.error());
//   ... reads and writes on conn ...
//   return tx->commit();

#include <mutex>

#include "base/error.h"
#include "store/connection.h"

namespace mirevak::store {

class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Status commit();
  // Rolls back now; the outcome of "ROLLBACK" itself is not reported.
  void rollback();

 private:
  Transaction(Connection& connection, std::unique_lock<std::timed_mutex> writing)
      : connection_(&connection), writing_(std::move(writing)) {}

  Connection* connection_ = nullptr;  // null once finished
  std::unique_lock<std::timed_mutex> writing_;
};

}  // namespace mirevak::store

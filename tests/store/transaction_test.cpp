// Write transactions: commit, rollback on scope exit, and taking the write
// lock at once.

#include "store/transaction.h"

#include <gtest/gtest.h>

#include "store_test_support.h"

namespace mirevak::store {
namespace {

using std::chrono::milliseconds;
using testing::must;

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::exec(first, "PRAGMA journal_mode = WAL; CREATE TABLE t (v INTEGER)"); }
  int64_t count(Connection& c) { return std::stoll(testing::single_text(c, "SELECT count(*) FROM t")); }

  testing::TempDir dir;
  std::filesystem::path file = dir.path() / "tx.sqlite";
  Connection first = testing::raw_connection(file);
};

TEST_F(TransactionTest, CommitKeepsTheWritesAndScopeExitUndoesThem) {
  {
    auto tx = must(Transaction::begin(first));
    must(first.execute("INSERT INTO t (v) VALUES (1)"));
    must(tx.commit());
  }
  {
    auto tx = must(Transaction::begin(first));
    must(first.execute("INSERT INTO t (v) VALUES (2)"));
    // Leaves without committing, as an operation that fails half-way does.
  }
  EXPECT_EQ(testing::column_texts(first, "SELECT v FROM t"), std::vector<std::string>{"1"});
  // The connection is usable for the next transaction.
  auto tx = must(Transaction::begin(first));
  must(tx.commit());
  EXPECT_FALSE(tx.commit()) << "a finished transaction cannot commit again";
}

TEST_F(TransactionTest, AFailedStatementInsideLeavesNothingBehind) {
  auto write = [&]() -> Status {
    auto tx = Transaction::begin(first);
    if (!tx) return fail(tx.error());
    if (auto done = first.execute("INSERT INTO t (v) VALUES (1)"); !done) return fail(done.error());
    if (auto done = first.execute("INSERT INTO missing VALUES (1)"); !done) return fail(done.error());
    return tx->commit();
  };
  EXPECT_FALSE(write());
  EXPECT_EQ(count(first), 0);
}

// A transaction holds the write lock from its first statement: a writer on
// another connection waits, and gives up with "database is locked" once its
// busy wait is over.
TEST_F(TransactionTest, BeginTakesTheWriteLockAtOnce) {
  auto second = testing::raw_connection(file, milliseconds(50));
  auto tx = must(Transaction::begin(first));

  auto blocked = second.execute("INSERT INTO t (v) VALUES (2)");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().display(), "SQLite 错误: database is locked");
  auto other_tx = Transaction::begin(second);
  ASSERT_FALSE(other_tx);
  EXPECT_EQ(other_tx.error().source, "database is locked");

  // Readers are not held up (write-ahead logging).
  EXPECT_EQ(count(second), 0);
  tx.rollback();
  EXPECT_TRUE(second.execute("INSERT INTO t (v) VALUES (2)"));
}

}  // namespace
}  // namespace mirevak::store

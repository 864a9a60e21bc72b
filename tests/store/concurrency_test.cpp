// Writers on several threads, each with its own connection, meet only in
// SQLite: the write lock taken at the start of each transaction and the busy
// wait. None of them may fail with "database is locked".

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "store/database.h"
#include "store/record_id.h"
#include "store/transaction.h"
#include "store_test_support.h"

namespace mirevak::store {
namespace {

using testing::must;

TEST(ConcurrencyTest, ParallelReadThenWriteTransactionsNeverSeeALock) {
  testing::TempDir dir;
  auto database = must(Database::open_at(dir.path() / "store.sqlite"));
  {
    auto conn = must(open_connection(database));
    testing::exec(conn, R"(
      INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't');
      INSERT INTO conversations (id, project_id, title, created_at, updated_at) VALUES ('c', 'p', 'C', 't', 't');
      INSERT INTO conversation_tasks (task_id, conversation_id, status, created_at, updated_at)
        VALUES ('k', 'c', 'running', 't', 't');
    )");
  }

  constexpr int kWriters = 4;
  constexpr int kRounds = 40;
  std::atomic<int> failures{0};
  std::string first_failure;
  std::mutex failure_mutex;

  // Each round reads the sequence and writes it back one higher, on a new
  // connection as every store operation does, and adds a message.
  auto round = [&]() -> Status {
    auto conn = open_connection(database);
    if (!conn) return fail(conn.error());
    auto tx = Transaction::begin(*conn);
    if (!tx) return fail(tx.error());
    auto seq = conn->query_one("SELECT last_event_seq FROM conversation_tasks WHERE task_id = 'k'",
                               [](Row& r) { return r.int64(0); });
    if (!seq) return fail(seq.error());
    if (auto done =
            conn->execute("UPDATE conversation_tasks SET last_event_seq = ?1 WHERE task_id = 'k'", seq->value() + 1);
        !done)
      return fail(done.error());
    if (auto done = conn->execute("INSERT INTO messages (id, conversation_id, role, content, created_at)"
                                  " VALUES (?1, 'c', 'user', 'x', 't')",
                                  new_record_id("message"));
        !done)
      return fail(done.error());
    return tx->commit();
  };

  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (auto done = round(); !done) {
          std::lock_guard lock(failure_mutex);
          if (failures++ == 0) first_failure = done.error().display();
        }
      }
    });
  }
  // Obtaining a handle writes too (the migration); it runs alongside.
  writers.emplace_back([&] {
    for (int i = 0; i < 5; ++i) {
      if (auto again = Database::open_at(database.path()); !again) {
        std::lock_guard lock(failure_mutex);
        if (failures++ == 0) first_failure = again.error().display();
      }
    }
  });
  for (auto& t : writers) t.join();

  EXPECT_EQ(failures.load(), 0) << first_failure;
  auto conn = must(open_connection(database));
  EXPECT_EQ(testing::single_text(conn, "SELECT last_event_seq FROM conversation_tasks"),
            std::to_string(kWriters * kRounds));
  EXPECT_EQ(testing::single_text(conn, "SELECT count(DISTINCT id) FROM messages"), std::to_string(kWriters * kRounds));
}

// A write outside a transaction waits behind this process's other writers
// as a transaction does, instead of meeting them in SQLite's busy wait.
TEST(ConcurrencyTest, ASingleStatementWriteQueuesWithTheOtherWriters) {
  testing::TempDir dir;
  auto database = must(Database::open_at(dir.path() / "store.sqlite"));
  auto holder = must(open_connection(database));
  ASSERT_NE(holder.home(), nullptr);
  std::unique_lock queue(holder.home()->writers());

  std::thread writer([&] {
    auto conn = must(open_connection(database));
    must(conn.execute(
        "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't')"));
  });
  auto count = [&] { return testing::single_text(holder, "SELECT count(*) FROM projects"); };
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(count(), "0");
  queue.unlock();
  writer.join();
  EXPECT_EQ(count(), "1");
}

}  // namespace
}  // namespace mirevak::store

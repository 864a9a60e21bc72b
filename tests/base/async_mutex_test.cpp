/*
 * Checks who owns an async mutex as it passes between coroutines. The first two tests drive one
 * io_context by hand, so the order of waiters and the moment of each handover are fixed, and
 * guards kept in a vector decide when the lock is released. The last test runs many tasks on four
 * workers and detects overlap through a counter of tasks inside the lock and a deliberately split
 * increment.
 */
#include "base/async/async_mutex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include <asio/post.hpp>

#include "base/async/channel.h"
#include "base/async/runtime.h"
#include "base/async_support.h"

namespace mirevak::base {
namespace {

using testing::run_ready;
using testing::start;

// A task that takes the lock, records its index and holds the lock until
// `release` is emptied by the test.
void locker(asio::io_context& io, AsyncMutex& mutex, int index, std::vector<int>& owners,
            std::vector<AsyncMutex::Guard>& held) {
  // The index is captured by value because the coroutine can run after this function has returned;
  // the references name objects owned by the test.
  start(io, [&mutex, &owners, &held, index]() -> asio::awaitable<void> {
    auto guard = co_await mutex.lock();
    owners.push_back(index);
    // Moving the guard out keeps the mutex locked after the coroutine ends, until the test clears
    // the vector.
    held.push_back(std::move(guard));
  });
}

TEST(AsyncMutex, HandsTheLockToWaitersInArrivalOrderWithoutBarging) {
  asio::io_context io;
  AsyncMutex mutex;
  auto first = mutex.try_lock();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(mutex.try_lock().has_value());

  std::vector<int> owners;
  std::vector<AsyncMutex::Guard> held;
  locker(io, mutex, 1, owners, held);
  locker(io, mutex, 2, owners, held);
  run_ready(io);
  EXPECT_TRUE(owners.empty());

  first->unlock();
  // Handed over to waiter 1 before it even ran: nobody can barge in.
  EXPECT_TRUE(mutex.is_locked());
  EXPECT_FALSE(mutex.try_lock().has_value());
  run_ready(io);
  EXPECT_EQ(owners, (std::vector<int>{1}));

  // Destroying the guard releases the lock to waiter 2, which records itself only in the next run.
  held.clear();
  run_ready(io);
  EXPECT_EQ(owners, (std::vector<int>{1, 2}));
  held.clear();
  EXPECT_FALSE(mutex.is_locked());
}

TEST(AsyncMutex, CancelledWaiterNeitherGetsTheLockNorBlocksOthers) {
  asio::io_context io;
  AsyncMutex mutex;
  auto first = mutex.try_lock();
  asio::cancellation_signal signal;
  std::exception_ptr error;
  bool cancelled_done = false;
  testing::start_cancellable(
      io, signal, [&]() -> asio::awaitable<void> { auto guard = co_await mutex.lock(); }, error, cancelled_done);
  std::vector<int> owners;
  std::vector<AsyncMutex::Guard> held;
  locker(io, mutex, 2, owners, held);
  run_ready(io);

  signal.emit(asio::cancellation_type::all);
  run_ready(io);
  EXPECT_EQ(testing::error_code_of(error), asio::error::operation_aborted);
  // The cancelled waiter queued ahead of task 2, so this release must pass over it to reach the
  // live one.
  first.reset();
  run_ready(io);
  EXPECT_EQ(owners, (std::vector<int>{2}));
}

TEST(AsyncMutex, ExcludesTasksRunningOnSeveralThreads) {
  constexpr int kTasks = 200;
  Runtime runtime({.worker_threads = 4});
  AsyncMutex mutex;
  Channel<int> done;
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  int counter = 0;  // guarded by mutex only

  for (int i = 0; i < kTasks; ++i) {
    runtime.spawn([&]() -> asio::awaitable<void> {
      {
        auto guard = co_await mutex.lock();
        const int now = ++inside;
        int seen = most_inside.load();
        // Raises the recorded maximum to now. A failed exchange reloads seen, so the loop stops
        // once another task has stored a value at least as high.
        while (now > seen && !most_inside.compare_exchange_weak(seen, now)) {
        }
        // Read here and written back after the suspension: if two tasks overlapped, both could
        // read 5 and both write 6, leaving the total below 200.
        const int before = counter;
        // Suspend inside the critical section so other tasks get a chance to run.
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        counter = before + 1;
        // Runs before the guard is destroyed at the end of the scope; otherwise the next owner
        // could count 2 inside without any overlap.
        --inside;
      }
      (void)done.send(1);
    });
  }
  // Each task sends after leaving its locked scope, so 200 receives mean that every increment is
  // finished before the counter is read.
  runtime.block_on([&]() -> asio::awaitable<void> {
    for (int i = 0; i < kTasks; ++i) co_await done.async_receive();
  }());
  EXPECT_EQ(counter, kTasks);
  EXPECT_EQ(most_inside.load(), 1);
}

}  // namespace
}  // namespace mirevak::base

/*
 * Exercises Semaphore as a first-come, first-served counter of permits: who is served when permits
 * come back, what a cancelled waiter leaves behind, how a Permit returns its share, and whether
 * the limit holds with several threads. The tests with waiters step a local io_context through
 * run_ready, so grants happen at known points; the last one runs its tasks on a Runtime instead.
 * Permits moved into the held vector stay taken until the test clears it.
 */
#include "base/async/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <vector>

#include <asio/post.hpp>

#include "base/async/channel.h"
#include "base/async/runtime.h"
#include "base/async_support.h"

namespace mirevak::base {
namespace {

using testing::run_ready;
using testing::start;

// A task asking for `count` permits; when granted it records `index` and
// keeps the permit in `held`.
void acquirer(asio::io_context& io, Semaphore& semaphore, std::size_t count, int index, std::vector<int>& granted,
              std::vector<Semaphore::Permit>& held) {
  start(io, [&semaphore, &granted, &held, count, index]() -> asio::awaitable<void> {
    auto permit = co_await semaphore.acquire(count);
    granted.push_back(index);
    // Moving the permit into held lets it outlive the coroutine; left as a local it would be given
    // back as soon as the task ended.
    held.push_back(std::move(permit));
  });
}

TEST(AsyncSemaphore, BigWaiterAtTheHeadHoldsBackSmallerOnes) {
  asio::io_context io;
  Semaphore semaphore(2);
  auto a = semaphore.try_acquire();
  auto b = semaphore.try_acquire();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(semaphore.available(), 0u);

  std::vector<int> granted;
  std::vector<Semaphore::Permit> held;
  acquirer(io, semaphore, 2, /*index=*/1, granted, held);
  acquirer(io, semaphore, 1, /*index=*/2, granted, held);
  run_ready(io);

  a.reset();
  run_ready(io);
  // One permit is free and waiter 2 would fit, but waiter 1 came first.
  EXPECT_TRUE(granted.empty());
  EXPECT_EQ(semaphore.available(), 1u);
  // try_acquire may not overtake the queue either: one permit is free, yet the call fails while
  // waiter 1 is parked.
  EXPECT_FALSE(semaphore.try_acquire().has_value());

  b.reset();
  run_ready(io);
  EXPECT_EQ(granted, (std::vector<int>{1}));
  EXPECT_EQ(semaphore.available(), 0u);

  held.clear();  // waiter 1 gives back 2: waiter 2 takes 1
  run_ready(io);
  EXPECT_EQ(granted, (std::vector<int>{1, 2}));
  EXPECT_EQ(semaphore.available(), 1u);
  held.clear();
  EXPECT_EQ(semaphore.available(), 2u);
}

TEST(AsyncSemaphore, CancellingTheHeadLetsTheWaitersBehindThrough) {
  asio::io_context io;
  Semaphore semaphore(2);
  // With one of the two permits held, the request for 2 cannot be met, and it keeps the single
  // free permit from the request for 1 behind it.
  auto one = semaphore.try_acquire();
  asio::cancellation_signal signal;
  std::exception_ptr error;
  bool cancelled_done = false;
  testing::start_cancellable(
      io, signal, [&]() -> asio::awaitable<void> { auto permit = co_await semaphore.acquire(2); }, error,
      cancelled_done);
  std::vector<int> granted;
  std::vector<Semaphore::Permit> held;
  acquirer(io, semaphore, 1, /*index=*/2, granted, held);
  run_ready(io);
  EXPECT_TRUE(granted.empty());

  // Nobody returns a permit here. Removing the head must by itself cause another look at the
  // queue, so that waiter 2 gets the free permit and 0 remain.
  signal.emit(asio::cancellation_type::all);
  run_ready(io);
  EXPECT_EQ(testing::error_code_of(error), asio::error::operation_aborted);
  EXPECT_EQ(granted, (std::vector<int>{2}));
  EXPECT_EQ(semaphore.available(), 0u);
}

TEST(AsyncSemaphore, PermitsMoveAndReturnExactlyOnce) {
  Semaphore semaphore(3);
  std::optional<Semaphore::Permit> moved;
  {
    auto permit = semaphore.try_acquire(2);
    ASSERT_TRUE(permit.has_value());
    EXPECT_EQ(permit->count(), 2u);
    // The moved-from permit dies at the closing brace and must give nothing back: available stays
    // at 3 - 2 = 1.
    moved.emplace(std::move(*permit));
  }
  EXPECT_EQ(semaphore.available(), 1u);
  EXPECT_FALSE(semaphore.try_acquire(2).has_value());
  moved->release();
  // Neither a second release nor the later destruction may add permits, or the count would climb
  // past 3.
  moved->release();
  EXPECT_EQ(semaphore.available(), 3u);
  moved.reset();
  EXPECT_EQ(semaphore.available(), 3u);
}

TEST(AsyncSemaphore, BoundsConcurrencyAcrossThreads) {
  constexpr int kTasks = 100;
  constexpr int kLimit = 3;
  Runtime runtime({.worker_threads = 4});
  Semaphore semaphore(kLimit);
  Channel<int> done;
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};

  for (int i = 0; i < kTasks; ++i) {
    runtime.spawn([&]() -> asio::awaitable<void> {
      {
        // This inner block gives the permit back before done is sent, so after 100 messages every
        // permit has returned and the final available() check cannot run too early.
        auto permit = co_await semaphore.acquire();
        const int now = ++inside;
        int seen = most_inside.load();
        // Raises the maximum without a lock. A failed exchange reloads seen, and the loop also
        // ends when another task has stored a value at least as large as now.
        while (now > seen && !most_inside.compare_exchange_weak(seen, now)) {
        }
        // Suspending with the permit in hand lets other tasks run meanwhile, which gives an excess
        // over the limit a chance to show.
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        --inside;
      }
      (void)done.send(1);
    });
  }
  runtime.block_on([&]() -> asio::awaitable<void> {
    for (int i = 0; i < kTasks; ++i) co_await done.async_receive();
  }());
  EXPECT_LE(most_inside.load(), kLimit);
  EXPECT_EQ(semaphore.available(), static_cast<std::size_t>(kLimit));
}

}  // namespace
}  // namespace mirevak::base

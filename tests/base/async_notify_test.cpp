/*
 * Checks that Notify wakes waiters in arrival order, keeps at most one unused permit, and passes
 * over a cancelled waiter. Each test steps its own io_context by hand: tasks are queued on it, and
 * nothing moves until run_ready polls it. The woken vector, which the tasks fill with their index,
 * therefore records both who was resumed and in what order.
 */
#include "base/async/notify.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/async_support.h"

namespace mirevak::base {
namespace {

using testing::run_ready;
using testing::start;

// Starts `count` tasks waiting on notify; each appends its index when woken.
void wait_many(asio::io_context& io, Notify& notify, int count, std::vector<int>& woken) {
  for (int i = 0; i < count; ++i) {
    start(io, [&notify, &woken, i]() -> asio::awaitable<void> {
      co_await notify.notified();
      woken.push_back(i);
    });
  }
  // Polling here parks each task on notified() before the caller goes on; otherwise a later notify
  // would find no waiter yet.
  run_ready(io);
}

TEST(AsyncNotify, NotifyOneWakesWaitersOneAtATimeInArrivalOrder) {
  asio::io_context io;
  Notify notify;
  std::vector<int> woken;
  wait_many(io, notify, 3, woken);
  ASSERT_TRUE(woken.empty());

  notify.notify_one();
  run_ready(io);
  EXPECT_EQ(woken, (std::vector<int>{0}));
  // Two calls with no poll between them must still reach two different waiters.
  notify.notify_one();
  notify.notify_one();
  run_ready(io);
  EXPECT_EQ(woken, (std::vector<int>{0, 1, 2}));
}

TEST(AsyncNotify, NotifyOneWithoutWaiterStoresASinglePermit) {
  asio::io_context io;
  Notify notify;
  notify.notify_one();
  notify.notify_one();  // permits do not add up
  std::vector<int> woken;
  // Task 0 takes the stored permit and finishes within wait_many's own poll, while task 1 stays
  // parked.
  wait_many(io, notify, 2, woken);
  EXPECT_EQ(woken, (std::vector<int>{0}));

  notify.notify_one();
  run_ready(io);
  EXPECT_EQ(woken, (std::vector<int>{0, 1}));
}

TEST(AsyncNotify, NotifyWaitersWakesEveryoneWaitingAndStoresNothing) {
  asio::io_context io;
  Notify notify;
  std::vector<int> woken;
  wait_many(io, notify, 3, woken);
  notify.notify_waiters();
  run_ready(io);
  EXPECT_EQ(woken, (std::vector<int>{0, 1, 2}));

  // A fresh waiter reveals a leftover permit: it would finish at once and later would hold 0.
  std::vector<int> later;
  wait_many(io, notify, 1, later);
  EXPECT_TRUE(later.empty());
}

TEST(AsyncNotify, CancelledWaiterDoesNotConsumeTheNotification) {
  asio::io_context io;
  Notify notify;
  asio::cancellation_signal signal;
  std::exception_ptr error;
  bool cancelled_done = false;
  testing::start_cancellable(
      io, signal, [&]() -> asio::awaitable<void> { co_await notify.notified(); }, error, cancelled_done);
  std::vector<int> woken;
  wait_many(io, notify, 1, woken);

  // There is no poll between the cancellation and the notification, and the cancelled task arrived
  // first. The wake-up still has to go to the second task.
  signal.emit(asio::cancellation_type::all);
  notify.notify_one();
  run_ready(io);
  EXPECT_TRUE(cancelled_done);
  EXPECT_EQ(testing::error_code_of(error), asio::error::operation_aborted);
  EXPECT_EQ(woken, (std::vector<int>{0}));
}

}  // namespace
}  // namespace mirevak::base

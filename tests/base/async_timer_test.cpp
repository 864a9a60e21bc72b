/*
 * Tests two Sleeper implementations: ManualSleeper, whose clock the test moves with advance, and
 * AsioSleeper, which waits in real time. With the manual one, advance and run_ready alternate: the
 * first moves the time, the second lets the woken tasks go on. Two ways of ending a sleep early
 * are covered and differ in outcome. A stop token makes the sleep return SleepResult::Cancelled,
 * while losing a race built with || withdraws it, and the variant then holds the winner's result.
 */
#include "base/async/timer.h"

#include <gtest/gtest.h>

#include <optional>
#include <stop_token>
#include <thread>
#include <variant>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>

#include "base/async/channel.h"
#include "base/async/notify.h"
#include "base/async/runtime.h"
#include "base/async_support.h"

namespace mirevak::base {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using testing::run_ready;
using testing::start;

// Starts a task that sleeps once and then appends its duration, so woke lists the sleeps in the
// order their tasks resumed. Any result but Elapsed fails the test.
void sleep_and_record(asio::io_context& io, Sleeper& sleeper, std::chrono::milliseconds duration,
                      std::vector<std::chrono::milliseconds>& woke) {
  start(io, [&sleeper, &woke, duration]() -> asio::awaitable<void> {
    EXPECT_EQ(co_await sleeper.sleep(duration), SleepResult::Elapsed);
    woke.push_back(duration);
  });
}

TEST(AsyncTimer, ManualSleepsEndOnlyWhenVirtualTimeReachesThem) {
  asio::io_context io;
  ManualSleeper sleeper;
  std::vector<std::chrono::milliseconds> woke;
  // The longest sleep is started first, so waking in start order would give a different list from
  // waking by end time.
  for (auto duration : {30000ms, 5000ms, 80ms}) sleep_and_record(io, sleeper, duration, woke);
  run_ready(io);
  EXPECT_EQ(sleeper.sleeping(), 3u);
  EXPECT_EQ(sleeper.requested(), (std::vector<std::chrono::milliseconds>{30000ms, 5000ms, 80ms}));

  // 79 ms is one short of the shortest sleep; the next step lands exactly on 80 ms, which must
  // count as reached.
  sleeper.advance(79ms);
  run_ready(io);
  EXPECT_TRUE(woke.empty());
  sleeper.advance(1ms);
  run_ready(io);
  EXPECT_EQ(woke, (std::vector<std::chrono::milliseconds>{80ms}));

  // One long step ends the rest, earliest end first.
  sleeper.advance(1h);
  run_ready(io);
  EXPECT_EQ(woke, (std::vector<std::chrono::milliseconds>{80ms, 5000ms, 30000ms}));
  EXPECT_EQ(sleeper.sleeping(), 0u);
  // The clock shows the sum of the steps, 79 ms + 1 ms + 1 h, and does not stop at the end of the
  // last sleep.
  EXPECT_EQ(sleeper.now(), 80ms + 1h);

  // A sleep of zero does not wait for the clock.
  sleep_and_record(io, sleeper, 0ms, woke);
  run_ready(io);
  EXPECT_EQ(woke.back(), 0ms);
}

TEST(AsyncTimer, ManualSleepMeasuresFromTheTimeItStarted) {
  asio::io_context io;
  ManualSleeper sleeper;
  sleeper.advance(10s);
  std::vector<std::chrono::milliseconds> woke;
  sleep_and_record(io, sleeper, 5s, woke);
  run_ready(io);
  // The sleep began at 10 s and is due at 15 s, so at 14.999 s it must still wait. Measured from
  // zero it would have been due at 5 s, before it even started.
  sleeper.advance(4999ms);
  run_ready(io);
  EXPECT_TRUE(woke.empty());
  sleeper.advance(1ms);
  run_ready(io);
  EXPECT_EQ(woke.size(), 1u);
}

// Both sleepers end with Cancelled, never an exception, whether the stop
// comes before or during the sleep.
class SleepCancellation : public ::testing::TestWithParam<bool> {};

TEST_P(SleepCancellation, StopTokenEndsTheSleepAsCancelled) {
  const bool manual = GetParam();
  ManualSleeper manual_sleeper;
  AsioSleeper asio_sleeper;
  // The cast gives the conditional a common type: the other arm converts to Sleeper, while the two
  // sibling classes would not convert to each other.
  Sleeper& sleeper = manual ? static_cast<Sleeper&>(manual_sleeper) : asio_sleeper;
  Runtime runtime({.worker_threads = 2});

  std::stop_source already_stopped;
  already_stopped.request_stop();
  // A token stopped beforehand must end the one-hour sleep although nobody advances the manual
  // clock.
  EXPECT_EQ(runtime.block_on(sleeper.sleep(1h, already_stopped.get_token())), SleepResult::Cancelled);

  std::stop_source stop;
  std::thread stopper([&] {
    // Holds the stop back until the manual sleep is pending. The asio case has no such wait, so
    // its stop may come before or during the sleep; both must give Cancelled.
    if (manual) manual_sleeper.wait_for_sleepers(1);
    stop.request_stop();
  });
  EXPECT_EQ(runtime.block_on(sleeper.sleep(1h, stop.get_token())), SleepResult::Cancelled);
  stopper.join();
  EXPECT_EQ(manual_sleeper.sleeping(), 0u);
}

// The name function labels the two runs Manual and Asio in the test output, where the default
// would be a bare index.
INSTANTIATE_TEST_SUITE_P(Sleepers, SleepCancellation, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Manual" : "Asio"; });

TEST(AsyncTimer, SleepRacedAgainstAReceiveIsCancelledByAsio) {
  asio::io_context io;
  ManualSleeper sleeper;
  Channel<int> channel;
  // The outer optional tells whether the race has ended at all. The variant's index tells who won,
  // 0 for the receive and 1 for the sleep, and the inner optional is what async_receive itself
  // yields.
  std::optional<std::variant<std::optional<int>, SleepResult>> first, second;

  // The value wins: the sleep is withdrawn.
  start(io, [&]() -> asio::awaitable<void> { first = co_await (channel.async_receive() || sleeper.sleep(5s)); });
  run_ready(io);
  ASSERT_EQ(sleeper.sleeping(), 1u);
  ASSERT_TRUE(channel.send(1));
  run_ready(io);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->index(), 0u);
  EXPECT_EQ(std::get<0>(*first), 1);
  EXPECT_EQ(sleeper.sleeping(), 0u);

  // The sleep wins: the receive is withdrawn and the next value is kept.
  start(io, [&]() -> asio::awaitable<void> { second = co_await (channel.async_receive() || sleeper.sleep(5s)); });
  run_ready(io);
  sleeper.advance(5s);
  run_ready(io);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->index(), 1u);
  ASSERT_TRUE(channel.send(2));
  std::optional<int> next;
  start(io, [&]() -> asio::awaitable<void> { next = co_await channel.async_receive(); });
  run_ready(io);
  EXPECT_EQ(next, 2);
}

TEST(AsyncTimer, AsioSleepElapsesAndCanBeWithdrawnByAsio) {
  asio::io_context io;
  AsioSleeper sleeper;
  Notify wake;
  std::optional<SleepResult> short_sleep;
  // notified() produces no value, so its side of the race appears as std::monostate at index 1.
  std::optional<std::variant<SleepResult, std::monostate>> raced;
  start(io, [&]() -> asio::awaitable<void> { short_sleep = co_await sleeper.sleep(1ms); });
  start(io, [&]() -> asio::awaitable<void> { raced = co_await (sleeper.sleep(1h) || wake.notified()); });
  // Neither task has run yet, so this wake-up is kept as a permit that notified() finds when the
  // loop starts.
  wake.notify_one();
  io.run();  // would last an hour if the long sleep were not withdrawn
  EXPECT_EQ(short_sleep, SleepResult::Elapsed);
  ASSERT_TRUE(raced.has_value());
  EXPECT_EQ(raced->index(), 1u);
}

}  // namespace
}  // namespace mirevak::base

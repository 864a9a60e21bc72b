/*
 * Checks how Watch hands its value to subscribers: each one keeps track of what it has seen,
 * changed() waits for something newer, values replaced in the meantime are skipped, and close ends
 * the sequence. Most tests run follow as the reader on a polled io_context and judge it by two
 * variables of their own, the values it saw and whether its loop ended.
 */
#include "base/async/watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/async_support.h"

namespace mirevak::base {
namespace {

using testing::run_ready;
using testing::start;

// Reads until changed() yields an empty optional; ended is set only then, which tells a finished
// reader from one still waiting. The loop tests the optional and not the number, so a value of 0
// would be recorded too.
asio::awaitable<void> follow(Watch<int>::Subscriber& subscriber, std::vector<int>& seen, bool& ended) {
  while (auto value = co_await subscriber.changed()) seen.push_back(*value);
  ended = true;
}

TEST(AsyncWatch, SubscriberWaitsForNewValuesAndSeesOnlyTheLatest) {
  asio::io_context io;
  Watch<int> watch(0);
  watch.send(1);
  auto subscriber = watch.subscribe();  // has seen 1
  std::vector<int> seen;
  bool ended = false;
  // This lambda is not a coroutine itself; it builds follow's awaitable, which co_spawn then runs.
  start(io, [&]() { return follow(subscriber, seen, ended); });
  run_ready(io);
  EXPECT_TRUE(seen.empty());

  // Replaced before the subscriber looked: only the latest arrives.
  watch.send(2);
  watch.send(3);
  run_ready(io);
  EXPECT_EQ(seen, (std::vector<int>{3}));

  watch.send(4);
  run_ready(io);
  EXPECT_EQ(seen, (std::vector<int>{3, 4}));
  EXPECT_EQ(watch.get(), 4);
  EXPECT_FALSE(ended);
}

TEST(AsyncWatch, EverySubscriberWakesOnASend) {
  asio::io_context io;
  Watch<std::string> watch("idle");
  std::vector<Watch<std::string>::Subscriber> subscribers;
  // All subscribers are added before the first task starts, because the tasks hold references to
  // the elements and growing the vector could move them.
  for (int i = 0; i < 3; ++i) subscribers.push_back(watch.subscribe());
  std::vector<std::string> got;
  for (auto& subscriber : subscribers) {
    // An early close would show up as the text "closed" and fail the comparison below.
    start(io, [&]() -> asio::awaitable<void> { got.push_back((co_await subscriber.changed()).value_or("closed")); });
  }
  run_ready(io);
  EXPECT_TRUE(got.empty());

  watch.send("running");
  run_ready(io);
  EXPECT_EQ(got, (std::vector<std::string>(3, "running")));
}

TEST(AsyncWatch, CloseDeliversTheUnseenValueThenEnds) {
  asio::io_context io;
  Watch<int> watch(0);
  auto waiting = watch.subscribe();
  auto behind = watch.subscribe();
  std::vector<int> waiting_seen, behind_seen;
  bool waiting_ended = false, behind_ended = false;
  start(io, [&]() { return follow(waiting, waiting_seen, waiting_ended); });
  run_ready(io);

  // A waiting subscriber with nothing new is ended by close.
  watch.close();
  run_ready(io);
  EXPECT_TRUE(waiting_seen.empty());
  EXPECT_TRUE(waiting_ended);

  // Sends after close are ignored.
  watch.send(9);
  EXPECT_EQ(watch.get(), 0);
  // behind subscribed at 0 and no send was accepted since, so even a reader that starts after
  // close has nothing to receive and ends.
  start(io, [&]() { return follow(behind, behind_seen, behind_ended); });
  run_ready(io);
  EXPECT_TRUE(behind_ended);

  // One that had not seen the last value gets it before the end.
  Watch<int> other(0);
  auto late = other.subscribe();
  other.send(5);
  other.close();
  std::vector<int> late_seen;
  bool late_ended = false;
  // late has seen 0: the first changed() delivers 5 although other is already closed, and the
  // second ends the loop.
  start(io, [&]() { return follow(late, late_seen, late_ended); });
  run_ready(io);
  EXPECT_EQ(late_seen, (std::vector<int>{5}));
  EXPECT_TRUE(late_ended);
}

}  // namespace
}  // namespace mirevak::base

/*
 * Exercises a channel's queueing, closing, cancellation and concurrent sends. The first three
 * tests run on one thread with a local io_context: coroutines are started, the context is run
 * until nothing is ready, and the results are checked between runs. This makes each suspension
 * point an exact place to send, close or cancel. The last test uses a four-worker runtime with
 * real sender threads, so it checks only totals and per-sender order.
 */
#include "base/async/channel.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "base/async/runtime.h"
#include "base/async_support.h"

namespace mirevak::base {
namespace {

using testing::run_ready;
using testing::start;

// Collects everything received until the end; `ended` tells that nullopt came.
asio::awaitable<void> drain(Channel<int>& channel, std::vector<int>& got, bool& ended) {
  while (auto value = co_await channel.async_receive()) got.push_back(*value);
  ended = true;
}

TEST(AsyncChannel, DeliversInSendOrderWhetherQueuedOrAwaited) {
  asio::io_context io;
  Channel<int> channel;
  std::vector<int> got;
  bool ended = false;

  ASSERT_TRUE(channel.send(1));
  ASSERT_TRUE(channel.send(2));
  start(io, [&]() { return drain(channel, got, ended); });
  run_ready(io);
  EXPECT_EQ(got, (std::vector<int>{1, 2}));

  // Sent while the receiver waits.
  ASSERT_TRUE(channel.send(3));
  // Sent with no run in between, so the receiver woken by 3 has not resumed yet; 4 must still come
  // after it.
  ASSERT_TRUE(channel.send(4));
  run_ready(io);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(ended);

  // Closing wakes the waiting receiver with the end.
  channel.close();
  run_ready(io);
  EXPECT_TRUE(ended);
}

TEST(AsyncChannel, CloseRefusesSendsButQueuedValuesAreStillReceived) {
  asio::io_context io;
  Channel<int> channel;
  ASSERT_TRUE(channel.send(7));
  ASSERT_TRUE(channel.send(8));
  channel.close();
  EXPECT_TRUE(channel.is_closed());
  EXPECT_FALSE(channel.send(9));

  std::vector<int> got;
  bool ended = false;
  // The receiver starts only after the close, so 7 and 8 can come only from the queue, and the end
  // must follow them.
  start(io, [&]() { return drain(channel, got, ended); });
  run_ready(io);
  EXPECT_EQ(got, (std::vector<int>{7, 8}));
  EXPECT_TRUE(ended);

  // The end stays the end.
  std::optional<std::optional<int>> again;
  // The outer optional tells that the receive finished, the inner one that it returned the end. A
  // receive that hung would leave the outer one empty.
  start(io, [&]() -> asio::awaitable<void> { again = co_await channel.async_receive(); });
  run_ready(io);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->has_value());
}

TEST(AsyncChannel, CancelledReceiverDoesNotSwallowTheNextValue) {
  asio::io_context io;
  Channel<int> channel;
  asio::cancellation_signal signal;
  std::exception_ptr error;
  bool done = false;
  std::optional<int> stolen;
  testing::start_cancellable(
      io, signal, [&]() -> asio::awaitable<void> { stolen = co_await channel.async_receive(); }, error, done);
  run_ready(io);
  ASSERT_FALSE(done);

  signal.emit(asio::cancellation_type::all);
  run_ready(io);
  ASSERT_TRUE(done);
  EXPECT_EQ(testing::error_code_of(error), asio::error::operation_aborted);
  EXPECT_FALSE(stolen.has_value());

  // The cancelled receive must have left no waiter behind, or 5 could go to it and the new
  // receiver would stay suspended.
  ASSERT_TRUE(channel.send(5));
  std::optional<int> got;
  start(io, [&]() -> asio::awaitable<void> { got = co_await channel.async_receive(); });
  run_ready(io);
  EXPECT_EQ(got, 5);
}

TEST(AsyncChannel, ManyConcurrentSendersLoseNothingAndKeepEachSendersOrder) {
  constexpr int kSenders = 8;
  constexpr int kPerSender = 2000;
  Runtime runtime({.worker_threads = 4});
  Channel<std::pair<int, int>> channel;

  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&channel, s] {
      for (int i = 0; i < kPerSender; ++i) EXPECT_TRUE(channel.send({s, i}));
    });
  }
  // Closes only after joining the senders, since an earlier close would make their sends fail. It
  // needs its own thread because the test thread is inside block_on, whose loop ends only on the
  // close.
  std::thread closer([&] {
    for (auto& sender : senders) sender.join();
    channel.close();
  });

  auto received = runtime.block_on([&]() -> asio::awaitable<std::vector<std::pair<int, int>>> {
    std::vector<std::pair<int, int>> all;
    while (auto value = co_await channel.async_receive()) all.push_back(*value);
    co_return all;
  }());
  closer.join();

  ASSERT_EQ(received.size(), static_cast<std::size_t>(kSenders * kPerSender));
  // A missing key starts at 0, so each sender must show 0, 1, 2 and so on; a gap, repeat or swap
  // fails here.
  std::map<int, int> next;
  for (const auto& [sender, seq] : received) {
    EXPECT_EQ(seq, next[sender]) << "sender " << sender;
    next[sender] = seq + 1;
  }
}

}  // namespace
}  // namespace mirevak::base

#include "base/async/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>

#include "base/async/async_mutex.h"
#include "base/async/channel.h"
#include "base/async/notify.h"

namespace mirevak::base {
namespace {

TEST(AsyncRuntime, SpawnBlockingRunsOnThePoolAndResumesOnTheRuntime) {
  Runtime runtime;
  struct Seen {
    bool fn_on_runtime = true;
    bool resumed_on_runtime = false;
    int value = 0;
    std::unique_ptr<std::string> moved;
    bool void_ran = false;
  };
  auto seen = runtime.block_on([&]() -> asio::awaitable<Seen> {
    Seen s;
    s.value = co_await runtime.spawn_blocking([&] {
      s.fn_on_runtime = runtime.running_in_this_thread();
      return 42;
    });
    s.resumed_on_runtime = runtime.running_in_this_thread();
    const std::string text = "move-only";
    s.moved =
        co_await runtime.spawn_blocking([](const std::string& t) { return std::make_unique<std::string>(t); }, text);
    co_await runtime.spawn_blocking([&] { s.void_ran = true; });
    co_return s;
  }());
  EXPECT_EQ(seen.value, 42);
  EXPECT_FALSE(seen.fn_on_runtime);
  EXPECT_TRUE(seen.resumed_on_runtime);
  ASSERT_TRUE(seen.moved);
  EXPECT_EQ(*seen.moved, "move-only");
  EXPECT_TRUE(seen.void_ran);
}

// The sub-operations of `a && b` (and `a || b`) complete on whichever worker
// takes them; asio updates the awaiting task's cancellation slot there
// without a lock, so a task's code must never run on two workers at once.
// Each branch, once its blocking job is done, looks for the other branch
// running beside it (for at most 200 ms: the other branch is ready by then,
// and only the task's strand can hold it back).
TEST(AsyncRuntime, ATasksBranchesNeverRunOnTwoWorkersAtOnce) {
  Runtime runtime({.worker_threads = 4});
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto branch = [&]() -> asio::awaitable<void> {
    co_await runtime.spawn_blocking([] {});
    inside.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (inside.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (inside.load() == 2) overlapped = true;
    inside.fetch_sub(1);
  };
  runtime.block_on([&]() -> asio::awaitable<void> {
    using namespace asio::experimental::awaitable_operators;
    co_await (branch() && branch());
  }());
  EXPECT_FALSE(overlapped);
}

TEST(AsyncRuntime, SpawnBlockingErrorsReachTheAwaitingTask) {
  Runtime runtime;
  auto caught = runtime.block_on([&]() -> asio::awaitable<std::vector<std::string>> {
    std::vector<std::string> messages;
    try {
      (void)co_await runtime.spawn_blocking([]() -> int { throw std::runtime_error("disk full"); });
    } catch (const std::runtime_error& e) {
      messages.emplace_back(e.what());
    }
    try {
      co_await runtime.spawn_blocking([] { throw std::runtime_error("no such file"); });
    } catch (const std::runtime_error& e) {
      messages.emplace_back(e.what());
    }
    co_return messages;
  }());
  EXPECT_EQ(caught, (std::vector<std::string>{"disk full", "no such file"}));
}

TEST(AsyncRuntime, FailedTasksAreReportedAndTheRuntimeCarriesOn) {
  std::mutex mutex;
  std::vector<std::string> reported;
  Channel<int> reported_signal;
  Runtime runtime({.worker_threads = 2, .on_task_error = [&](std::string_view message) {
                     {
                       std::lock_guard lock(mutex);
                       reported.emplace_back(message);
                     }
                     (void)reported_signal.send(1);
                   }});
  runtime.spawn([]() -> asio::awaitable<void> {
    throw std::runtime_error("task broke");
    co_return;
  });
  runtime.block_on(reported_signal.async_receive());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(reported, (std::vector<std::string>{"task broke"}));
  }
  EXPECT_EQ(runtime.block_on([]() -> asio::awaitable<int> { co_return 7; }()), 7);
}

TEST(AsyncRuntime, BlockOnRethrowsAndRefusesToWaitOnItself) {
  Runtime runtime;
  EXPECT_THROW(runtime.block_on([]() -> asio::awaitable<void> {
    throw std::invalid_argument("bad");
    co_return;
  }()),
               std::invalid_argument);

  // From a runtime thread block_on would wait for the thread it occupies.
  bool refused = runtime.block_on([&]() -> asio::awaitable<bool> {
    try {
      runtime.block_on([]() -> asio::awaitable<void> { co_return; }());
    } catch (const std::logic_error&) {
      co_return true;
    }
    co_return false;
  }());
  EXPECT_TRUE(refused);
}

TEST(AsyncRuntime, StopAbandonsSuspendedTasksAndJoins) {
  Runtime runtime({.worker_threads = 3});
  {
    Notify never;
    Channel<int> started;
    for (int i = 0; i < 3; ++i) {
      runtime.spawn([&]() -> asio::awaitable<void> {
        (void)started.send(1);
        co_await never.notified();
      });
    }
    runtime.block_on([&]() -> asio::awaitable<void> {
      for (int i = 0; i < 3; ++i) co_await started.async_receive();
    }());
    runtime.stop();
    runtime.stop();  // idempotent
  }
  EXPECT_THROW(runtime.block_on([]() -> asio::awaitable<void> { co_return; }()), std::logic_error);
}

// Tasks nobody will resume are destroyed by stop(), on the stopping thread,
// while what their frames use still exists: a task parked on a channel that
// only its own frame owns (kept alive by nothing but itself otherwise), and
// one holding a mutex that is destroyed right after stop(), before the
// Runtime (its guard would otherwise unlock freed memory). A blocking job
// that waits for the runtime's stop signal ends, so stop() can join it, and
// its waiting task is destroyed too.
TEST(AsyncRuntime, StopDestroysTheAbandonedTasksWhileTheirOwnersExist) {
  Runtime runtime;
  auto mutex = std::make_unique<AsyncMutex>();
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = held;
  Channel<int> started;
  runtime.spawn([own = std::make_shared<Channel<int>>(), held, &started]() -> asio::awaitable<void> {
    (void)started.send(1);
    co_await own->async_receive();
  });
  runtime.spawn([own = std::make_shared<Notify>(), &mutex, &started]() -> asio::awaitable<void> {
    auto guard = co_await mutex->lock();
    (void)started.send(2);
    co_await own->notified();
  });
  runtime.spawn([&runtime, held, &started]() -> asio::awaitable<void> {
    (void)started.send(3);
    auto wait_for_stop = [stop = runtime.stopping()] {
      std::mutex m;
      std::condition_variable_any signalled;
      std::unique_lock lock(m);
      signalled.wait(lock, stop, [] { return false; });
    };
    co_await runtime.spawn_blocking(wait_for_stop);
  });
  held.reset();
  runtime.block_on([&]() -> asio::awaitable<void> {
    for (int i = 0; i < 3; ++i) co_await started.async_receive();
  }());
  ASSERT_TRUE(mutex->is_locked());

  runtime.stop();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(mutex->is_locked());
  mutex.reset();
}

}  // namespace
}  // namespace mirevak::base

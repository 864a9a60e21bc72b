#pragma once
// Sleeping goes through the Sleeper port so timing rules (checkpoint
// intervals, heartbeats, scheduler ticks, back-offs) can be tested with
// ManualSleeper instead of real waiting.
//
// A sleep is cancelled by its std::stop_token or by asio's per-operation
// cancellation (a bound cancellation slot, the awaitable operators); either
// way it ends with SleepResult::Cancelled rather than an exception.

#include <chrono>
#include <cstddef>
#include <memory>
#include <stop_token>
#include <vector>

#include <asio/awaitable.hpp>

namespace mirevak::base {

enum class SleepResult { Elapsed, Cancelled };

class Sleeper {
 public:
  virtual ~Sleeper() = default;

  asio::awaitable<SleepResult> sleep(std::chrono::milliseconds duration, std::stop_token stop = {}) {
    return do_sleep(duration, std::move(stop));
  }

 protected:
  virtual asio::awaitable<SleepResult> do_sleep(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

// Real time, on an asio steady timer.
class AsioSleeper final : public Sleeper {
 protected:
  asio::awaitable<SleepResult> do_sleep(std::chrono::milliseconds duration, std::stop_token stop) override;
};

// Virtual time for tests: sleeps end only when the test advances the clock.
class ManualSleeper final : public Sleeper {
 public:
  ManualSleeper();
  ~ManualSleeper() override;

  // Moves virtual time forward and ends every sleep whose end is reached,
  // earliest end first. A task that sleeps again after waking measures from
  // the new time, so stepping through repeated sleeps takes one call each.
  void advance(std::chrono::milliseconds by);

  // Every duration asked for, in order, including cancelled and zero sleeps.
  std::vector<std::chrono::milliseconds> requested() const;
  // Sleeps in progress.
  std::size_t sleeping() const;
  // Blocks the calling (non-runtime) thread until at least `count` sleeps
  // are in progress: how a test knows a task running on other threads has
  // reached its sleep.
  void wait_for_sleepers(std::size_t count) const;
  // Virtual time elapsed since construction.
  std::chrono::milliseconds now() const;

 protected:
  asio::awaitable<SleepResult> do_sleep(std::chrono::milliseconds duration, std::stop_token stop) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace mirevak::base

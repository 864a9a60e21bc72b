#include "base/async/timer.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>

#include "base/async/parked.h"

namespace mirevak::base {

namespace {

using Strand = asio::strand<asio::any_io_executor>;

// Runs on its own strand: the stop callback may fire on any thread, and a
// timer may only be touched from one at a time, so the cancel is posted to
// the strand. It cannot slip in between the stop check and the wait start,
// because both run in one strand turn.
asio::awaitable<SleepResult> wait_on_strand(Strand strand, std::chrono::milliseconds duration, std::stop_token stop) {
  auto timer = std::make_shared<asio::steady_timer>(strand, duration);
  std::stop_callback on_stop(stop, [strand, weak = std::weak_ptr<asio::steady_timer>(timer)] {
    asio::post(strand, [weak] {
      if (auto alive = weak.lock()) alive->cancel();
    });
  });
  if (stop.stop_requested()) co_return SleepResult::Cancelled;
  auto [ec] = co_await timer->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  co_return ec ? SleepResult::Cancelled : SleepResult::Elapsed;
}

}  // namespace

asio::awaitable<SleepResult> AsioSleeper::do_sleep(std::chrono::milliseconds duration, std::stop_token stop) {
  if (stop.stop_requested()) co_return SleepResult::Cancelled;
  Strand strand = asio::make_strand(co_await asio::this_coro::executor);
  auto sleep = asio::co_spawn(strand, wait_on_strand(strand, duration, std::move(stop)), asio::use_awaitable);
  co_return co_await std::move(sleep);
}

struct ManualSleeper::State {
  using Signature = void(SleepResult);

  mutable std::mutex mutex;
  mutable std::condition_variable sleepers_changed;
  std::chrono::milliseconds now{0};
  std::vector<std::chrono::milliseconds> requested;
  detail::WaitQueue<Signature, std::chrono::milliseconds> sleeps;  // extra: end time

  void cancel(std::uint64_t id) {
    std::unique_lock lock(mutex);
    auto sleep = sleeps.take(id);
    lock.unlock();
    if (sleep) sleep->parked.resume(SleepResult::Cancelled);
  }
};

ManualSleeper::ManualSleeper() : state_(std::make_shared<State>()) {}
ManualSleeper::~ManualSleeper() = default;

void ManualSleeper::advance(std::chrono::milliseconds by) {
  std::vector<detail::Parked<State::Signature>> due;
  {
    std::lock_guard lock(state_->mutex);
    state_->now += by;
    auto& entries = state_->sleeps.entries();
    // Ids grow with arrival, so (end, id) orders equal ends first come first.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.extra != b.extra ? a.extra < b.extra : a.id < b.id; });
    while (!state_->sleeps.empty() && state_->sleeps.front().extra <= state_->now) {
      due.push_back(state_->sleeps.pop_front().parked);
    }
  }
  for (auto& sleep : due) sleep.resume(SleepResult::Elapsed);
}

std::vector<std::chrono::milliseconds> ManualSleeper::requested() const {
  std::lock_guard lock(state_->mutex);
  return state_->requested;
}

std::size_t ManualSleeper::sleeping() const {
  std::lock_guard lock(state_->mutex);
  return state_->sleeps.size();
}

void ManualSleeper::wait_for_sleepers(std::size_t count) const {
  std::unique_lock lock(state_->mutex);
  state_->sleepers_changed.wait(lock, [&] { return state_->sleeps.size() >= count; });
}

std::chrono::milliseconds ManualSleeper::now() const {
  std::lock_guard lock(state_->mutex);
  return state_->now;
}

asio::awaitable<SleepResult> ManualSleeper::do_sleep(std::chrono::milliseconds duration, std::stop_token stop) {
  State* state = state_.get();
  {
    std::lock_guard lock(state->mutex);
    state->requested.push_back(duration);
  }
  if (stop.stop_requested()) co_return SleepResult::Cancelled;

  const auto id = state->sleeps.next_id();
  std::stop_callback on_stop(stop, [weak = std::weak_ptr<State>(state_), id] {
    if (auto alive = weak.lock()) alive->cancel(id);
  });
  // Named, not built inside the co_await: GCC 12 destroys a lambda temporary
  // with non-trivial captures twice there.
  auto sleep =
      detail::park<State::Signature>(state_, id, [state, id, duration, stop](detail::Parked<State::Signature> parked) {
        SleepResult result = SleepResult::Elapsed;
        {
          std::lock_guard lock(state->mutex);
          // A stop that came before the sleep was queued found nothing to cancel.
          if (stop.stop_requested()) {
            result = SleepResult::Cancelled;
          } else if (duration > std::chrono::milliseconds::zero()) {
            state->sleeps.push(id, std::move(parked), state->now + duration);
            state->sleepers_changed.notify_all();
            return;
          }
        }
        parked.resume(result);
      });
  co_return co_await std::move(sleep);
}

}  // namespace mirevak::base

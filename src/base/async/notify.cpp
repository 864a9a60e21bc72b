/*
 * Wakes parked tasks by way of a queue and a permit flag, both guarded by the state's mutex.
 * Waiters leave the queue under that lock and are resumed after it is released.
 */
#include "base/async/notify.h"

#include <utility>

#include <asio/error.hpp>

namespace mirevak::base {

Notify::Notify() : state_(std::make_shared<State>()) {}
Notify::~Notify() = default;

void Notify::notify_one() {
  detail::Parked<Signature> waiter;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->waiters.empty()) {
      // A flag, not a count: three calls with nobody waiting let just one later notified()
      // through.
      state_->permit = true;
      return;
    }
    waiter = state_->waiters.pop_front().parked;
  }
  waiter.resume(std::error_code{});
}

void Notify::notify_waiters() {
  std::unique_lock lock(state_->mutex);
  auto waiting = state_->waiters.take_all();
  lock.unlock();
  for (auto& waiter : waiting) waiter.parked.resume(std::error_code{});
}

asio::awaitable<void> Notify::notified() {
  State* state = state_.get();
  {
    std::lock_guard lock(state->mutex);
    if (std::exchange(state->permit, false)) co_return;
  }
  const auto id = state->waiters.next_id();
  co_await detail::park<Signature>(state_, id, [state, id](detail::Parked<Signature> parked) {
    {
      std::lock_guard lock(state->mutex);
      // A notify_one() since the first check found no waiter and left a permit; parking without
      // this second look would miss it.
      if (!std::exchange(state->permit, false)) {
        state->waiters.push(id, std::move(parked));
        return;
      }
    }
    parked.resume(std::error_code{});
  });
}

void Notify::State::cancel(std::uint64_t id) {
  std::unique_lock lock(mutex);
  auto waiter = waiters.take(id);
  lock.unlock();
  if (waiter) waiter->parked.resume(asio::error::operation_aborted);
}

}  // namespace mirevak::base

/*
 * Passes one lock flag from task to task: a free mutex is taken at once, otherwise the caller
 * parks in a queue and unlock() wakes the oldest waiter with the flag still set. The state's
 * std::mutex guards flag and queue and is released before a waiter is resumed. A Guard points at
 * the AsyncMutex itself, which must therefore outlive it.
 */
#include "base/async/async_mutex.h"

#include <utility>

#include <asio/error.hpp>

namespace mirevak::base {

AsyncMutex::Guard::Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    unlock();
    mutex_ = std::exchange(other.mutex_, nullptr);
  }
  return *this;
}

AsyncMutex::Guard::~Guard() { unlock(); }

void AsyncMutex::Guard::unlock() {
  if (auto* mutex = std::exchange(mutex_, nullptr)) mutex->unlock();
}

AsyncMutex::AsyncMutex() : state_(std::make_shared<State>()) {}
AsyncMutex::~AsyncMutex() = default;

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  if (auto guard = try_lock()) co_return std::move(*guard);
  State* state = state_.get();
  const auto id = state->waiters.next_id();
  co_await detail::park<Signature>(state_, id, [state, id](detail::Parked<Signature> parked) {
    {
      // Checked again under the lock: the holder may have unlocked since try_lock() failed, and a
      // task queued on a free mutex would have nobody to wake it.
      std::lock_guard lock(state->mutex);
      if (state->locked) {
        state->waiters.push(id, std::move(parked));
        return;
      }
      state->locked = true;
    }
    parked.resume(std::error_code{});
  });
  // Resumed without an error: unlock() handed the mutex to this task.
  co_return Guard(this);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  std::lock_guard lock(state_->mutex);
  if (state_->locked) return std::nullopt;
  state_->locked = true;
  return Guard(this);
}

bool AsyncMutex::is_locked() const {
  std::lock_guard lock(state_->mutex);
  return state_->locked;
}

void AsyncMutex::unlock() {
  detail::Parked<Signature> next;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->waiters.empty()) {
      state_->locked = false;
      return;
    }
    next = state_->waiters.pop_front().parked;  // stays locked: ownership passes
  }
  next.resume(std::error_code{});
}

void AsyncMutex::State::cancel(std::uint64_t id) {
  std::unique_lock lock(mutex);
  // Empty when unlock() has already picked this waiter; the handover then stands and the
  // cancellation changes nothing.
  auto waiter = waiters.take(id);
  lock.unlock();
  if (waiter) waiter->parked.resume(asio::error::operation_aborted);
}

}  // namespace mirevak::base

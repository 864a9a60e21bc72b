/*
 * Hands out counted permits to coroutines in arrival order. A request takes its permits at once
 * under the mutex or parks in the queue; permits given back pass through State::release(), where
 * grant() deducts them for queued tasks before those wake. Waiters are resumed only after the
 * mutex is unlocked, so a resumed task can use the semaphore again without deadlock.
 */
#include "base/async/semaphore.h"

#include <utility>

#include <asio/error.hpp>

namespace mirevak::base {

Semaphore::Permit::Permit(Permit&& other) noexcept
    : state_(std::move(other.state_)), count_(std::exchange(other.count_, 0)) {}

Semaphore::Permit& Semaphore::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    // Permits already held go back first; overwriting them would lose them for good.
    release();
    state_ = std::move(other.state_);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

Semaphore::Permit::~Permit() { release(); }

void Semaphore::Permit::release() {
  // Moving state_ out leaves it null, so a repeated release() or the destructor afterwards returns
  // nothing twice.
  if (auto state = std::move(state_)) state->release(std::exchange(count_, 0));
}

Semaphore::Semaphore(std::size_t permits) : state_(std::make_shared<State>()) { state_->available = permits; }
Semaphore::~Semaphore() = default;

asio::awaitable<Semaphore::Permit> Semaphore::acquire(std::size_t count) {
  if (auto permit = try_acquire(count)) co_return std::move(*permit);
  State* state = state_.get();
  const auto id = state->waiters.next_id();
  co_await detail::park<Signature>(state_, id, [state, id, count](detail::Parked<Signature> parked) {
    {
      std::lock_guard lock(state->mutex);
      // Tried again under the lock: permits freed since the failed try_acquire() would otherwise
      // go unnoticed and the task could wait forever.
      if (!state->take_now(count)) {
        state->waiters.push(id, std::move(parked), count);
        return;
      }
    }
    parked.resume(std::error_code{});
  });
  // Resumed without an error: grant() already took the permits for this task.
  co_return Permit(state_, count);
}

std::optional<Semaphore::Permit> Semaphore::try_acquire(std::size_t count) {
  std::lock_guard lock(state_->mutex);
  if (!state_->take_now(count)) return std::nullopt;
  return Permit(state_, count);
}

std::size_t Semaphore::available() const {
  std::lock_guard lock(state_->mutex);
  return state_->available;
}

std::size_t Semaphore::waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->waiters.size();
}

void Semaphore::State::release(std::size_t count) {
  std::unique_lock lock(mutex);
  available += count;
  auto granted = grant();
  lock.unlock();
  for (auto& waiter : granted) waiter.resume(std::error_code{});
}

bool Semaphore::State::take_now(std::size_t count) {
  if (!waiters.empty() || available < count) return false;
  available -= count;
  return true;
}

// Serves waiters from the head while the head fits; a head that does not fit
// stops the walk even if later waiters would.
std::vector<detail::Parked<Semaphore::Signature>> Semaphore::State::grant() {
  std::vector<detail::Parked<Signature>> granted;
  // With 5 available and waiters asking 2, 3 and 1, the first two are served and the third stays
  // queued.
  while (!waiters.empty() && waiters.front().extra <= available) {
    available -= waiters.front().extra;
    granted.push_back(waiters.pop_front().parked);
  }
  return granted;
}

void Semaphore::State::cancel(std::uint64_t id) {
  std::unique_lock lock(mutex);
  auto waiter = waiters.take(id);
  // An id that grant() has already popped is not found, so the task keeps its permits.
  if (!waiter) return;
  // The cancelled waiter may have been the head holding others back.
  auto granted = grant();
  lock.unlock();
  waiter->parked.resume(asio::error::operation_aborted);
  for (auto& next : granted) next.resume(std::error_code{});
}

}  // namespace mirevak::base

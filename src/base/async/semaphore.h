#pragma once
// A counting semaphore for coroutines, strictly first come first served: a
// waiter asking for many permits at the head of the queue holds back later
// waiters that would fit, so big requests are never starved by small ones.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "base/async/parked.h"

namespace mirevak::base {

class Semaphore {
  struct State;

 public:
  // Permits held until destroyed; movable, not copyable. A permit may outlive
  // its semaphore (a task's frame destroyed when the program ends after the
  // owner of the semaphore): the shared state takes it back.
  class Permit {
   public:
    Permit(Permit&& other) noexcept;
    Permit& operator=(Permit&& other) noexcept;
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit();

    std::size_t count() const { return count_; }
    void release();

   private:
    friend class Semaphore;
    Permit(std::shared_ptr<State> state, std::size_t count) : state_(std::move(state)), count_(count) {}
    std::shared_ptr<State> state_;
    std::size_t count_;
  };

  explicit Semaphore(std::size_t permits);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  ~Semaphore();

  // Waits until `count` permits are free and every earlier waiter is served.
  asio::awaitable<Permit> acquire(std::size_t count = 1);
  // Takes `count` permits only if that needs no waiting (and nobody waits).
  std::optional<Permit> try_acquire(std::size_t count = 1);
  std::size_t available() const;
  // Tasks waiting for permits now.
  std::size_t waiting() const;

 private:
  using Signature = void(std::error_code);

  struct State {
    mutable std::mutex mutex;
    std::size_t available = 0;
    detail::WaitQueue<Signature, std::size_t> waiters;  // extra: permits asked

    bool take_now(std::size_t count);
    // Takes the permits of the waiters that can be served now; the caller
    // resumes them after unlocking.
    std::vector<detail::Parked<Signature>> grant();
    void cancel(std::uint64_t id);
    void release(std::size_t count);
  };

  std::shared_ptr<State> state_;
};

}  // namespace mirevak::base

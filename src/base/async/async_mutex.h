#pragma once
// A mutex for coroutines: waiting for it suspends the task instead of
// blocking a runtime thread. Ownership is handed to waiters in arrival order,
// so a task that just unlocked cannot barge ahead of them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/async/parked.h"

namespace mirevak::base {

class AsyncMutex {
 public:
  // Holds the mutex until destroyed (or unlock()); movable, not copyable.
  class Guard {
   public:
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard();

    void unlock();
    bool owns_lock() const { return mutex_ != nullptr; }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
    AsyncMutex* mutex_;
  };

  AsyncMutex();
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;
  ~AsyncMutex();

  asio::awaitable<Guard> lock();
  std::optional<Guard> try_lock();
  bool is_locked() const;

 private:
  using Signature = void(std::error_code);

  struct State {
    mutable std::mutex mutex;
    bool locked = false;
    detail::WaitQueue<Signature> waiters;

    void cancel(std::uint64_t id);
  };

  void unlock();

  std::shared_ptr<State> state_;
};

}  // namespace mirevak::base

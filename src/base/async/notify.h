#pragma once
// Wakes waiting tasks without carrying data. notify_one wakes the oldest
// waiter, or, when nobody waits, stores a single permit that the next
// `notified()` consumes at once. notify_waiters wakes everyone waiting now and
// stores nothing.

#include <memory>
#include <mutex>
#include <system_error>

#include "base/async/parked.h"

namespace mirevak::base {

class Notify {
 public:
  Notify();
  Notify(const Notify&) = delete;
  Notify& operator=(const Notify&) = delete;
  ~Notify();

  void notify_one();
  void notify_waiters();
  asio::awaitable<void> notified();

 private:
  using Signature = void(std::error_code);

  struct State {
    std::mutex mutex;
    bool permit = false;
    detail::WaitQueue<Signature> waiters;

    void cancel(std::uint64_t id);
  };

  std::shared_ptr<State> state_;
};

}  // namespace mirevak::base

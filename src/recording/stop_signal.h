#pragma once
// The stop request of one recording: set once by the command side, read by
// the recorder, which it also wakes from its wait for the next frame.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mirevak::recording {

class StopSignal {
 public:
  void request() {
    {
      std::lock_guard lock(mutex_);
      requested_ = true;
    }
    changed_.notify_all();
  }

  bool requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

  // Waits until the deadline or the request; true when stop was requested.
  bool wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return requested_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool requested_ = false;
};

}  // namespace mirevak::recording

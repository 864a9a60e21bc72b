#pragma once
// Stands in for the host's main thread: steps posted to it run when the test
// drains the queue, on the test thread.

#include <deque>
#include <functional>
#include <mutex>

#include "app/shell/main_thread.h"

namespace mirevak::app::testing {

class MainQueue {
 public:
  PostToMain poster() {
    return [this](std::function<void()> step) {
      std::lock_guard lock(mutex_);
      steps_.push_back(std::move(step));
    };
  }

  // Runs every step posted so far (and any they post); answers how many.
  int drain() {
    int ran = 0;
    while (true) {
      std::function<void()> step;
      {
        std::lock_guard lock(mutex_);
        if (steps_.empty()) return ran;
        step = std::move(steps_.front());
        steps_.pop_front();
      }
      step();
      ++ran;
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> steps_;
};

}  // namespace mirevak::app::testing

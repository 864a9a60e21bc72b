#pragma once
// A name exchanged with a link beside it (renameat2 RENAME_EXCHANGE) in a
// tight loop, as anything running in a project can do, for the race tests
// of project file operations.

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace mirevak::testing {

namespace fs = std::filesystem;

// Exchanges `name` and `name + ".link"` again and again until destroyed.
// paused() stops it with the real entry back at `name`, so a round can set
// the project up again by path.
class NameExchanger {
 public:
  explicit NameExchanger(fs::path name) : a_(std::move(name)), b_(a_.string() + ".link"), thread_([this] { run(); }) {}
  ~NameExchanger() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    settle();
  }
  NameExchanger(const NameExchanger&) = delete;
  NameExchanger& operator=(const NameExchanger&) = delete;

  void paused(const std::function<void()>& step) {
    std::unique_lock lock(mutex_);
    const long round = ++requested_;
    want_pause_ = true;
    changed_.wait(lock, [&] { return acked_ == round; });
    settle();
    step();
    want_pause_ = false;
    released_ = round;
    changed_.notify_all();
  }
  long exchanges() const { return exchanges_; }
  // Returns once the name has been exchanged after the call: a round that
  // waits for it races the exchanges, however late this thread gets a core.
  void next_exchange() const { exchanges_.wait(exchanges_.load()); }

 private:
  void settle() {
    if (fs::is_symlink(a_) && fs::exists(fs::symlink_status(b_)) && !fs::is_symlink(b_))
      ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
  }
  void run() {
    while (true) {
      if (want_pause_.load()) {
        std::unique_lock lock(mutex_);
        acked_ = requested_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ == acked_ || stop_; });
        continue;
      }
      if (stop_) return;
      if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) {
        ++exchanges_;
        exchanges_.notify_all();
      }
    }
  }
  fs::path a_, b_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> want_pause_{false};
  long requested_ = 0, acked_ = 0, released_ = 0;  // pause rounds, under mutex_
  std::atomic<bool> stop_{false};
  std::atomic<long> exchanges_{0};
  std::thread thread_;
};

}  // namespace mirevak::testing

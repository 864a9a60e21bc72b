#pragma once
// A name exchanged with a link again and again by renameat2(RENAME_EXCHANGE),
// which anything running in a project can do: the race tests run a file
// operation many times meanwhile and check that nothing outside is reached.

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace mirevak::test {

// Exchanges `name` and `name + ".link"` again and again until destroyed.
// paused() stops it with the real entry back at `name`, so a round can set
// the project up again by path.
class Exchanger {
 public:
  explicit Exchanger(std::filesystem::path name)
      : a_(std::move(name)), b_(a_.string() + ".link"), thread_([this] { run(); }) {}
  ~Exchanger() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    settle();
  }
  Exchanger(const Exchanger&) = delete;
  Exchanger& operator=(const Exchanger&) = delete;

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

 private:
  void settle() {
    if (std::filesystem::is_symlink(a_) && std::filesystem::exists(std::filesystem::symlink_status(b_)) &&
        !std::filesystem::is_symlink(b_))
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
      if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) ++exchanges_;
    }
  }
  std::filesystem::path a_, b_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> want_pause_{false};
  long requested_ = 0, acked_ = 0, released_ = 0;  // pause rounds, under mutex_
  std::atomic<bool> stop_{false};
  std::atomic<long> exchanges_{0};
  std::thread thread_;
};

}  // namespace mirevak::test

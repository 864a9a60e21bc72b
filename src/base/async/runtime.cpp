#include "base/async/runtime.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>

#include "base/thread_start.h"
#include "base/thread_stop.h"

namespace mirevak::base {

namespace {

std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

// The blocking pool starts no threads of its own: its threads are started
// here and attached to it, so that they run the thread start steps first.
Runtime::Runtime(RuntimeOptions options)
    : work_(asio::make_work_guard(io_)), blocking_(0), network_(0), on_task_error_(std::move(options.on_task_error)) {
  const std::size_t count = std::max<std::size_t>(options.worker_threads, 1);
  const std::size_t blocking = std::max<std::size_t>(options.blocking_threads, 1);
  const std::size_t network = std::max<std::size_t>(options.network_threads, 1);
  workers_.reserve(count + blocking + network);
  for (std::size_t i = 0; i < count; ++i)
    workers_.emplace_back([this] {
      run_thread_start_steps();
      run_worker();
    });
  // A pool's jobs answer to the runtime's stop too (thread_stop.h): an HTTP
  // transfer a job waits on ends when stop() begins, not at its own limit.
  for (std::size_t i = 0; i < blocking; ++i)
    workers_.emplace_back([this] {
      run_thread_start_steps();
      set_thread_stop(stopping_.get_token());
      blocking_.attach();
    });
  for (std::size_t i = 0; i < network; ++i)
    workers_.emplace_back([this] {
      run_thread_start_steps();
      set_thread_stop(stopping_.get_token());
      network_.attach();
    });
}

Runtime::~Runtime() { stop(); }

void Runtime::spawn(asio::awaitable<void> task) {
  asio::co_spawn(asio::make_strand(io_), std::move(task), [this](const std::exception_ptr& error) {
    if (error) report(error);
  });
}

void Runtime::post_to(detail::BlockingPool& pool, std::function<void()> job) {
  asio::post(pool, [this, job = std::move(job)] {
    try {
      job();
    } catch (...) {
      report(std::current_exception());
    }
  });
}

void Runtime::stop() {
  check_off_runtime("stop");
  if (blocking_.get_executor().running_in_this_thread() || network_.get_executor().running_in_this_thread())
    throw std::logic_error("stop called on the blocking pool");
  {
    std::lock_guard lock(stop_mutex_);
    if (std::exchange(stopped_, true)) return;
  }
  stopping_.request_stop();
  work_.reset();
  io_.stop();
  // The workers hold the blocking pool's threads too: they end once it stops.
  blocking_.stop();
  network_.stop();
  for (auto& worker : workers_) worker.join();
  blocking_.join();
  network_.join();
  // Jobs first: destroying one hands its waiting task to the io_context.
  blocking_.abandon_jobs();
  network_.abandon_jobs();
  io_.abandon_tasks();
}

// A throwing handler must not take the worker down with it (an exception
// leaving a thread ends the process); report it and keep serving.
void Runtime::run_worker() {
  for (;;) {
    try {
      io_.run();
      return;
    } catch (...) {
      report(std::current_exception());
    }
  }
}

void Runtime::check_off_runtime(const char* what) {
  if (running_in_this_thread()) throw std::logic_error(std::string(what) + " called on a runtime thread");
}

bool Runtime::stopped() const {
  std::lock_guard lock(stop_mutex_);
  return stopped_;
}

void Runtime::report(std::exception_ptr error) const {
  const std::string message = describe(std::move(error));
  if (!on_task_error_) {
    std::cerr << "task failed: " << message << '\n';
    return;
  }
  try {
    on_task_error_(message);
  } catch (...) {
    std::cerr << "task failed: " << message << " (and the error handler threw)\n";
  }
}

}  // namespace mirevak::base

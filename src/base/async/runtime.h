#pragma once
// The asynchronous runtime: one io_context run by a few worker threads, on
// which every asynchronous task is a coroutine, and two pools for blocking
// work so it never stalls the workers: one for local work (store, files,
// archives, child scripts) and one for waits on the network (HTTP requests,
// streams, downloads). A peer that answers slowly, or never, holds only
// network threads; the store's work never queues behind it.
//
// stop() abandons tasks still suspended (a ticking loop never ends by
// itself): once the threads are joined, their coroutines are destroyed on
// the stopping thread, so the objects their frames still use (a mutex guard
// unlocking, a channel's last owner) must outlive stop(), not the Runtime.
// Blocking jobs cannot be abandoned: stop() waits for them. One that may wait
// long on something outside (an open stream, a child) ends when stopping()
// is signalled, which stop() does first; an HTTP transfer on a pool's thread
// does so by itself (thread_stop.h).

#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "base/async/parked.h"

namespace mirevak::base {

namespace detail {

// The io_context with its shutdown callable before its destruction: the
// shutdown destroys every handler still queued or parked, and with them the
// tasks nobody will resume.
class TaskContext : public asio::io_context {
 public:
  void abandon_tasks() { shutdown(); }
};

// The same for the blocking pool: its queued jobs hold the tasks waiting
// for them.
class BlockingPool : public asio::thread_pool {
 public:
  using asio::thread_pool::thread_pool;
  void abandon_jobs() { shutdown(); }
};

}  // namespace detail

// Receives the message of an exception that ended a spawned task or escaped
// a handler. There is no logger at this level; the default writes to stderr.
using TaskErrorHandler = std::function<void(std::string_view message)>;

struct RuntimeOptions {
  std::size_t worker_threads = 2;
  std::size_t blocking_threads = 4;
  std::size_t network_threads = 4;
  TaskErrorHandler on_task_error;
};

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  asio::any_io_executor executor() { return io_.get_executor(); }
  bool running_in_this_thread() { return io_.get_executor().running_in_this_thread(); }

  // Starts a detached task on a strand of its own: the task's completions
  // never run on two workers at once. asio's awaitable operators (`a || b`)
  // finish their sub-operations on whichever worker completes them, and the
  // awaiting coroutine's cancellation slot is written and cleared there
  // without a lock. An exception ending the task goes to the error handler.
  void spawn(asio::awaitable<void> task);
  // The same from a coroutine function (a lambda), which is kept alive with
  // its captures until the task ends; an invoked lambda would die at once.
  template <class F>
  requires std::is_invocable_r_v<asio::awaitable<void>, F&> void spawn(F task) {
    asio::co_spawn(asio::make_strand(io_), std::move(task), [this](const std::exception_ptr& error) {
      if (error) report(error);
    });
  }

  // Runs fn(args...) on the blocking pool; the awaiting task continues on its
  // own executor with fn's value, or with fn's exception rethrown.
  //
  // Prefer passing a function and its arguments (spawn_blocking(&load, path))
  // to a lambda with captures: GCC 12 destroys a lambda temporary that
  // captures by value inside a co_await expression twice. A capturing lambda
  // must first be stored in a named variable.
  template <class F, class... Args>
  asio::awaitable<std::invoke_result_t<F&, Args&...>> spawn_blocking(F fn, Args... args) {
    return run_on(blocking_, std::move(fn), std::move(args)...);
  }
  // The same on the network pool, for work that waits on a peer.
  template <class F, class... Args>
  asio::awaitable<std::invoke_result_t<F&, Args&...>> spawn_network(F fn, Args... args) {
    return run_on(network_, std::move(fn), std::move(args)...);
  }

  // Runs job() on the blocking or the network pool, nothing awaiting it: a
  // job that answers for itself. An exception ending it goes to the error
  // handler. A job still queued when the runtime stops is destroyed unrun.
  void post_blocking(std::function<void()> job) { post_to(blocking_, std::move(job)); }
  void post_network(std::function<void()> job) { post_to(network_, std::move(job)); }

  // Runs a task to completion and returns its value (rethrowing its
  // exception), for tests and synchronous callers. Throws std::logic_error
  // on a runtime thread (it would wait on itself) or after stop().
  template <class T>
  T block_on(asio::awaitable<T> task);

  // Signalled when stop() begins, before it waits for the running blocking
  // jobs.
  std::stop_token stopping() const { return stopping_.get_token(); }

  // Signals stopping(), stops the workers and the blocking pools, joins them,
  // then destroys the tasks left suspended. Idempotent; must not be called
  // from a runtime or blocking-pool thread.
  void stop();

 private:
  template <class F, class... Args>
  asio::awaitable<std::invoke_result_t<F&, Args&...>> run_on(detail::BlockingPool& pool, F fn, Args... args);
  void post_to(detail::BlockingPool& pool, std::function<void()> job);
  void run_worker();
  void check_off_runtime(const char* what);
  bool stopped() const;
  void report(std::exception_ptr error) const;

  detail::TaskContext io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  detail::BlockingPool blocking_;
  detail::BlockingPool network_;
  TaskErrorHandler on_task_error_;
  std::vector<std::thread> workers_;
  std::stop_source stopping_;
  mutable std::mutex stop_mutex_;
  bool stopped_ = false;
};

template <class F, class... Args>
asio::awaitable<std::invoke_result_t<F&, Args&...>> Runtime::run_on(detail::BlockingPool& pool, F fn, Args... args) {
  using R = std::invoke_result_t<F&, Args&...>;
  static_assert(!std::is_reference_v<R>, "spawn_blocking returns values");
  // The initiation captures by reference only: it is built inside co_await.
  if constexpr (std::is_void_v<R>) {
    using Signature = void(std::exception_ptr);
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, Signature>(
        [&pool, &fn, &args...](auto handler) {
          asio::post(pool, [fn = std::move(fn), ... args = std::move(args),
                            done = detail::Parked<Signature>(std::move(handler))]() mutable {
            std::exception_ptr error;
            try {
              std::invoke(fn, args...);
            } catch (...) {
              error = std::current_exception();
            }
            done.resume(error);
          });
        },
        asio::use_awaitable);
  } else {
    using Signature = void(std::exception_ptr, std::optional<R>);
    auto value = co_await asio::async_initiate<const asio::use_awaitable_t<>&, Signature>(
        [&pool, &fn, &args...](auto handler) {
          asio::post(pool, [fn = std::move(fn), ... args = std::move(args),
                            done = detail::Parked<Signature>(std::move(handler))]() mutable {
            std::exception_ptr error;
            std::optional<R> result;
            try {
              result.emplace(std::invoke(fn, args...));
            } catch (...) {
              error = std::current_exception();
            }
            done.resume(error, std::move(result));
          });
        },
        asio::use_awaitable);
    co_return std::move(*value);
  }
}

template <class T>
T Runtime::block_on(asio::awaitable<T> task) {
  check_off_runtime("block_on");
  // A stopped io_context would never run the task: fail instead of hanging.
  if (stopped()) throw std::logic_error("block_on called after stop");
  return asio::co_spawn(asio::make_strand(io_), std::move(task), asio::use_future).get();
}

}  // namespace mirevak::base

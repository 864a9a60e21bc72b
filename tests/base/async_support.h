#pragma once
// Helpers for tests of the async primitives: tasks run on a local io_context
// that the test drives with poll(), so every step is deterministic.

#include <exception>
#include <utility>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

namespace mirevak::base::testing {

// Starts a coroutine function on io; an exception it throws comes out of
// io.poll() and fails the test.
template <class F>
void start(asio::io_context& io, F f) {
  asio::co_spawn(io, std::move(f), [](std::exception_ptr error) {
    if (error) std::rethrow_exception(error);
  });
}

// Starts a coroutine function that `signal` can cancel; its exception (the
// cancellation's operation_aborted) is stored in `error` and `done` is set.
template <class F>
void start_cancellable(asio::io_context& io, asio::cancellation_signal& signal, F f, std::exception_ptr& error,
                       bool& done) {
  asio::co_spawn(io, std::move(f), asio::bind_cancellation_slot(signal.slot(), [&error, &done](std::exception_ptr e) {
                   error = e;
                   done = true;
                 }));
}

// Runs every handler that is ready. An io_context that ran out of work
// stops itself, so it is restarted first.
inline void run_ready(asio::io_context& io) {
  io.restart();
  io.poll();
}

// The error code carried by an exception from a cancelled operation.
inline std::error_code error_code_of(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    return e.code();
  }
  return {};
}

}  // namespace mirevak::base::testing

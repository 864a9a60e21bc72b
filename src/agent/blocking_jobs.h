#pragma once
// Blocking jobs (file-system and store reads) that do not depend on each
// other, run side by side: on the blocking pool through the environment's
// runner, or one after the other in place where there is none. The call
// returns once every job has ended; the jobs may write to the caller's
// locals. An exception ends the call after the others have ended.

#include <functional>

#include <asio/awaitable.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include "agent/agent_environment.h"

namespace mirevak::agent {

template <class... Jobs>
asio::awaitable<void> run_side_by_side(const BlockingRunner& run, Jobs&... jobs) {
  using namespace asio::experimental::awaitable_operators;
  if (!run) {
    (jobs(), ...);
    co_return;
  }
  co_await (run(jobs) && ...);
}

}  // namespace mirevak::agent

#pragma once
// Unbounded multi-producer channel. Senders never wait; the receiver waits
// for the next value and learns of the end (closed and drained) as nullopt.
// Any thread may send or close.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include <asio/error.hpp>

#include "base/async/parked.h"

namespace mirevak::base {

template <class T>
class Channel {
 public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() = default;

  // Queues a value; false (and the value is dropped) once the channel is closed.
  [[nodiscard]] bool send(T value) {
    detail::Parked<Signature> receiver;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->closed) return false;
      if (state_->receivers.empty()) {
        state_->values.push_back(std::move(value));
        return true;
      }
      receiver = state_->receivers.pop_front().parked;
    }
    // Woken after unlocking: the woken task may destroy the channel at once.
    receiver.resume(std::error_code{}, std::optional<T>(std::move(value)));
    return true;
  }

  // Refuses further sends; values already queued are still received.
  void close() {
    std::deque<typename detail::WaitQueue<Signature>::Entry> waiting;
    {
      std::lock_guard lock(state_->mutex);
      state_->closed = true;
      waiting = state_->receivers.take_all();
    }
    // A waiting receiver means the queue is empty: the end has come for it.
    for (auto& waiter : waiting) waiter.parked.resume(std::error_code{}, std::nullopt);
  }

  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

  // The next value in send order; nullopt once closed and drained.
  asio::awaitable<std::optional<T>> async_receive() {
    auto state = state_.get();
    {
      std::lock_guard lock(state->mutex);
      if (auto value = state->take_value()) co_return value;
      if (state->closed) co_return std::nullopt;
    }
    const auto id = state->receivers.next_id();
    co_return co_await detail::park<Signature>(state_, id, [state, id](detail::Parked<Signature> parked) {
      std::optional<T> value;
      {
        std::lock_guard lock(state->mutex);
        value = state->take_value();
        if (!value && !state->closed) {
          state->receivers.push(id, std::move(parked));
          return;
        }
      }
      parked.resume(std::error_code{}, std::move(value));
    });
  }

 private:
  using Signature = void(std::error_code, std::optional<T>);

  struct State {
    mutable std::mutex mutex;
    std::deque<T> values;
    bool closed = false;
    detail::WaitQueue<Signature> receivers;

    std::optional<T> take_value() {
      if (values.empty()) return std::nullopt;
      std::optional<T> value(std::move(values.front()));
      values.pop_front();
      return value;
    }

    void cancel(std::uint64_t id) {
      std::unique_lock lock(mutex);
      auto waiter = receivers.take(id);
      lock.unlock();
      if (waiter) waiter->parked.resume(asio::error::operation_aborted, std::nullopt);
    }
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace mirevak::base

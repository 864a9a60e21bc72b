#pragma once
// A cell holding the latest value. Subscribers wait for a value newer than
// the last one they saw; values replaced before a subscriber looked are
// skipped, so a slow subscriber only ever sees the latest.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include <asio/error.hpp>

#include "base/async/parked.h"

namespace mirevak::base {

template <class T>
class Watch {
  using Signature = void(std::error_code);

  struct State {
    mutable std::mutex mutex;
    T value;
    std::uint64_t version = 0;
    bool closed = false;
    detail::WaitQueue<Signature> waiters;

    explicit State(T initial) : value(std::move(initial)) {}

    void cancel(std::uint64_t id) {
      std::unique_lock lock(mutex);
      auto waiter = waiters.take(id);
      lock.unlock();
      if (waiter) waiter->parked.resume(asio::error::operation_aborted);
    }
  };

 public:
  class Subscriber {
   public:
    // The next value this subscriber has not seen; nullopt once the watch is
    // closed and the latest value has been seen.
    asio::awaitable<std::optional<T>> changed() {
      State* state = state_.get();
      for (;;) {
        {
          std::lock_guard lock(state->mutex);
          if (state->version != seen_) {
            seen_ = state->version;
            co_return state->value;
          }
          if (state->closed) co_return std::nullopt;
        }
        const auto id = state->waiters.next_id();
        const auto seen = seen_;
        co_await detail::park<Signature>(state_, id, [state, id, seen](detail::Parked<Signature> parked) {
          {
            std::lock_guard lock(state->mutex);
            if (state->version == seen && !state->closed) {
              state->waiters.push(id, std::move(parked));
              return;
            }
          }
          parked.resume(std::error_code{});
        });
      }
    }

    // The latest value, without marking it seen.
    T current() const {
      std::lock_guard lock(state_->mutex);
      return state_->value;
    }

   private:
    friend class Watch;
    Subscriber(std::shared_ptr<State> state, std::uint64_t seen) : state_(std::move(state)), seen_(seen) {}

    std::shared_ptr<State> state_;
    std::uint64_t seen_;
  };

  explicit Watch(T initial = T{}) : state_(std::make_shared<State>(std::move(initial))) {}
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  // Waiting subscribers hold the state alive; closing lets them finish.
  ~Watch() { close(); }

  // Replaces the value and wakes every waiting subscriber. Ignored once closed.
  void send(T value) {
    std::unique_lock lock(state_->mutex);
    if (state_->closed) return;
    state_->value = std::move(value);
    ++state_->version;
    wake_all(lock);
  }

  T get() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  // A subscriber that has seen the current value.
  Subscriber subscribe() const {
    std::lock_guard lock(state_->mutex);
    return Subscriber(state_, state_->version);
  }

  // Ends the watch: subscribers get any value they have not seen, then nullopt.
  void close() {
    std::unique_lock lock(state_->mutex);
    state_->closed = true;
    wake_all(lock);
  }

 private:
  void wake_all(std::unique_lock<std::mutex>& lock) {
    auto waiting = state_->waiters.take_all();
    lock.unlock();
    for (auto& waiter : waiting) waiter.parked.resume(std::error_code{});
  }

  std::shared_ptr<State> state_;
};

}  // namespace mirevak::base

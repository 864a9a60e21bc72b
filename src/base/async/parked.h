#pragma once
// A coroutine parked on one of our primitives: its completion handler held
// type-erased, and later resumed on its own executor, never inline, so a
// waker that holds a primitive's lock cannot re-enter it.
//
// Every primitive keeps its state behind a std::mutex in a shared State that
// owns a WaitQueue of parked operations. `park` installs a per-operation
// cancellation handler (asio's cancellation slot, as used by co_spawn with a
// bound slot and by the awaitable operators) that calls `State::cancel(id)`.
//
// Waiters are chosen under the lock but resumed after it is released: a
// woken task may run on another thread at once and destroy the primitive
// while the waker would still be unlocking its mutex.
//
// A parked operation is also enrolled with its executor's execution context.
// When that context shuts down (the Runtime's io_context being destroyed),
// every operation still parked is abandoned: its handler, and with it the
// suspended coroutines, is destroyed there. Without that, a task parked on a
// primitive that only the task itself owns (a channel whose senders are
// gone, say) would keep itself alive after the Runtime is gone.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <variant>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/execution/context.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/execution_context.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/query.hpp>
#include <asio/use_awaitable.hpp>

namespace mirevak::base::detail {

// What a parked operation holds of its coroutine: the handler and the work
// it counts against its executor. Destroying it abandons the operation.
struct ParkedHold {
  virtual ~ParkedHold() = default;
};

struct ParkedEnrolment;

// The operations parked on one execution context; shared with each of them,
// so that either side may go first.
struct ParkedRegistry {
  std::mutex mutex;
  std::set<ParkedEnrolment*> live;
  bool shut_down = false;
};

// One operation's place in its context's registry. The hold is handed out
// once: to resume it, or to the context's shutdown to abandon it.
struct ParkedEnrolment {
  ParkedEnrolment(asio::execution_context& context, std::unique_ptr<ParkedHold> held);
  ParkedEnrolment(const ParkedEnrolment&) = delete;
  ParkedEnrolment& operator=(const ParkedEnrolment&) = delete;
  // Destroys the hold (if still here) after leaving the registry.
  ~ParkedEnrolment();
  // Leaves the registry; null when the shutdown has taken the hold already.
  std::unique_ptr<ParkedHold> take();

  std::shared_ptr<ParkedRegistry> registry;
  std::unique_ptr<ParkedHold> hold;
};

template <class Signature>
class Parked;

template <class... Args>
class Parked<void(Args...)> {
 public:
  Parked() = default;

  template <class Handler>
  explicit Parked(Handler handler) {
    auto held = std::make_unique<Held<Handler>>(std::move(handler));
    auto& context = asio::query(held->work, asio::execution::context);
    impl_ = std::make_unique<Impl<Handler>>(context, std::move(held));
  }

  explicit operator bool() const { return impl_ != nullptr; }

  // Hands the result to the operation; it continues on its own executor.
  // Nothing happens for an operation its context has abandoned.
  void resume(Args... args) {
    auto impl = std::move(impl_);
    impl->resume(std::move(args)...);
  }

 private:
  template <class Handler>
  struct Held final : ParkedHold {
    explicit Held(Handler h)
        : handler(std::move(h)),
          // Counts as outstanding work so io_context::run() does not return
          // while a coroutine waits here.
          work(asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked)) {}

    Handler handler;
    std::decay_t<decltype(asio::prefer(asio::get_associated_executor(std::declval<Handler&>()),
                                       asio::execution::outstanding_work.tracked))>
        work;
  };

  struct Base {
    virtual ~Base() = default;
    virtual void resume(Args... args) = 0;
  };

  template <class Handler>
  struct Impl final : Base {
    Impl(asio::execution_context& context, std::unique_ptr<Held<Handler>> held) : enrolment(context, std::move(held)) {}

    void resume(Args... args) override {
      auto taken = enrolment.take();
      if (!taken) return;
      auto& held = static_cast<Held<Handler>&>(*taken);
      auto work = std::move(held.work);
      asio::post(work, [h = std::move(held.handler), args = std::make_tuple(std::move(args)...)]() mutable {
        std::apply(std::move(h), std::move(args));
      });
    }

    ParkedEnrolment enrolment;
  };

  std::unique_ptr<Base> impl_;
};

// Parked operations in arrival order. Extra is what a waiter asks for (the
// number of permits of a semaphore waiter, the deadline of a sleep).
template <class Signature, class Extra = std::monostate>
class WaitQueue {
 public:
  struct Entry {
    std::uint64_t id = 0;
    Parked<Signature> parked;
    Extra extra{};
  };

  // Ids are handed out before parking so a canceller can name the waiter.
  std::uint64_t next_id() { return counter_.fetch_add(1, std::memory_order_relaxed) + 1; }

  void push(std::uint64_t id, Parked<Signature> parked, Extra extra = {}) {
    entries_.push_back(Entry{id, std::move(parked), std::move(extra)});
  }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  Entry& front() { return entries_.front(); }

  Entry pop_front() {
    Entry entry = std::move(entries_.front());
    entries_.pop_front();
    return entry;
  }

  // Removes the waiter with this id; nullopt when it was already woken.
  std::optional<Entry> take(std::uint64_t id) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) return std::nullopt;
    Entry entry = std::move(*it);
    entries_.erase(it);
    return entry;
  }

  std::deque<Entry> take_all() { return std::exchange(entries_, {}); }

  std::deque<Entry>& entries() { return entries_; }

 private:
  std::deque<Entry> entries_;
  std::atomic<std::uint64_t> counter_{0};
};

// Suspends the calling coroutine: `enqueue(Parked<Signature>)` either
// resumes it at once or stores it under `id`. A cancellation delivered through
// asio's per-operation slot calls `state->cancel(id)`, which must resume the
// waiter with its cancelled result if it is still queued.
//
// When `enqueue` captures anything with a destructor, build the operation
// into a named variable and co_await that: GCC 12 destroys a lambda temporary
// created inside a co_await expression twice.
template <class Signature, class State, class Enqueue>
auto park(const std::shared_ptr<State>& state, std::uint64_t id, Enqueue enqueue) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, Signature>(
      // Weak: this lambda lives in the suspended coroutine's frame, which the
      // state owns while the waiter is queued.
      [weak = std::weak_ptr<State>(state), id, enqueue = std::move(enqueue)](auto handler) mutable {
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) {
          // Installed before the waiter becomes visible to other threads.
          slot.assign([weak, id](asio::cancellation_type type) {
            if (type == asio::cancellation_type::none) return;
            if (auto alive = weak.lock()) alive->cancel(id);
          });
        }
        enqueue(Parked<Signature>(std::move(handler)));
      },
      asio::use_awaitable);
}

}  // namespace mirevak::base::detail

#pragma once
// Window, tray and dialog calls are made on the main thread only. Code that
// runs elsewhere hands a step to the main thread with a PostToMain (the
// host's post_to_main in production, a queue the test drains in tests), and
// a task that needs the step's value awaits run_on_main.

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/use_awaitable.hpp>

#include "base/async/parked.h"
#include "platform/host.h"

namespace mirevak::app {

using PostToMain = std::function<void(std::function<void()>)>;

inline PostToMain post_to_main_of(platform::Host& host) {
  return [&host](std::function<void()> step) { host.post_to_main(std::move(step)); };
}

// Runs start(done) on the main thread and waits until the main thread hands
// a T to done, now or later (a dialog's answer); only the first call counts.
// The awaiting task continues on its own executor with that value.
template <class T, class Start>
asio::awaitable<T> await_on_main(PostToMain post, Start start) {
  using Signature = void(std::optional<T>);
  // The initiation captures by reference only: it is built inside co_await.
  auto value = co_await asio::async_initiate<const asio::use_awaitable_t<>&, Signature>(
      [&post, &start](auto handler) {
        // std::function needs a copyable callable; the parked handler is not.
        struct Step {
          Start start;
          base::detail::Parked<Signature> done;
        };
        auto step = std::make_shared<Step>(Step{std::move(start), base::detail::Parked<Signature>(std::move(handler))});
        post([step] {
          step->start([step](T result) {
            if (step->done) step->done.resume(std::optional<T>(std::move(result)));
          });
        });
      },
      asio::use_awaitable);
  co_return std::move(*value);
}

// Runs fn on the main thread; the awaiting task continues on its own
// executor with fn's value. fn must not throw and must return a value.
template <class F>
asio::awaitable<std::invoke_result_t<F&>> run_on_main(PostToMain post, F fn) {
  using R = std::invoke_result_t<F&>;
  static_assert(!std::is_void_v<R> && !std::is_reference_v<R>, "run_on_main returns values");
  auto start = [fn = std::move(fn)](auto&& done) mutable { done(fn()); };
  co_return co_await await_on_main<R>(std::move(post), std::move(start));
}

template <class F>
asio::awaitable<std::invoke_result_t<F&>> run_on_main(platform::Host& host, F fn) {
  return run_on_main(post_to_main_of(host), std::move(fn));
}

}  // namespace mirevak::app

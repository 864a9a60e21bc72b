#pragma once
// Building command entries from plain functions of typed arguments: the
// arguments are read in declaration order with the record readers, the first
// failure is the answer, and the body's value is written as JSON.

#include <tuple>
#include <type_traits>
#include <utility>

#include "app/commands/dispatcher.h"
#include "records/args.h"

namespace mirevak::app {

// An argument read from the call's JSON object under `key`.
template <class T>
struct Arg {
  using type = T;
  std::string_view key;
};
template <class T>
constexpr Arg<T> arg(std::string_view key) {
  return Arg<T>{key};
}

template <class... T>
Result<std::tuple<T...>> read_args(const Call& call, Arg<T>... args) {
  std::tuple<std::optional<T>...> read;
  std::optional<AppError> error;
  auto one = [&]<class U>(std::optional<U>& slot, Arg<U> a) {
    if (error) return;
    auto value = records::read_arg<U>(call.args, a.key, call.command);
    if (!value) {
      error = value.error();
      return;
    }
    slot = std::move(*value);
  };
  std::apply([&](auto&... slot) { (one(slot, args), ...); }, read);
  if (error) return fail(*error);
  return std::apply([](auto&... slot) { return std::tuple<T...>(std::move(*slot)...); }, read);
}

// The JSON answer of a body's value: records in their JSON form, texts as
// strings, nothing as null.
template <class R>
Json to_answer(const R& value) {
  return records::to_json(value);
}

template <class R>
Result<Json> answer_of(Result<R> result) {
  if (!result) return fail(std::move(result.error()));
  if constexpr (std::is_void_v<R>) {
    return Json(nullptr);
  } else {
    return to_answer(*result);
  }
}

// A command run on the main thread: fn(const Call&, T...) -> Result<R>.
template <class F, class... T>
CommandEntry main_command(std::string_view name, F fn, Arg<T>... args) {
  return CommandEntry{name, RunsOn::MainThread,
                      [fn, args...](const Call& call) -> Result<Json> {
                        auto read = read_args(call, args...);
                        if (!read) return fail(std::move(read.error()));
                        return std::apply([&](auto&... a) { return answer_of(fn(call, std::move(a)...)); }, *read);
                      },
                      {}};
}

// A task command whose body is a coroutine: fn(const Call&, T...) -> awaitable<Result<R>>.
template <class F, class... T>
CommandEntry task_command(std::string_view name, F fn, Arg<T>... args) {
  return CommandEntry{name, RunsOn::Task, {},
                      [fn, args...](const Call& call) -> asio::awaitable<Result<Json>> {
                        auto read = read_args(call, args...);
                        if (!read) co_return fail(std::move(read.error()));
                        auto result = co_await std::apply([&](auto&... a) { return fn(call, std::move(a)...); }, *read);
                        co_return answer_of(std::move(result));
                      }};
}

// A task command whose body blocks (files, database, child processes): it
// runs on the runtime's blocking pool. fn(const Call&, T...) -> Result<R>.
template <class F, class... T>
CommandEntry blocking_command(base::Runtime& runtime, std::string_view name, F fn, Arg<T>... args) {
  return CommandEntry{name, RunsOn::Task, {},
                      [&runtime, fn, args...](const Call& call) -> asio::awaitable<Result<Json>> {
                        auto read = read_args(call, args...);
                        if (!read) co_return fail(std::move(read.error()));
                        // Named before the co_await: GCC 12 destroys the captures of a
                        // lambda written inside a co_await expression twice.
                        auto work = [&call, &fn, values = std::move(*read)]() mutable {
                          return std::apply([&](auto&... a) { return answer_of(fn(call, std::move(a)...)); }, values);
                        };
                        co_return co_await runtime.spawn_blocking(std::move(work));
                      }};
}

// A command whose body has not been built yet: it says so instead of
// pretending to succeed.
CommandEntry unavailable_command(std::string_view name, RunsOn runs);
std::string unavailable_text(std::string_view name);

// A command whose arguments are already declared but whose body is not built
// yet: it reads its arguments like the real command will (so the page meets
// the same argument errors), then answers the unavailable text.
template <class... T>
CommandEntry pending_command(RunsOn runs, std::string_view name, Arg<T>... args) {
  auto body = [args...](const Call& call) -> Result<Json> {
    auto read = read_args(call, args...);
    if (!read) return fail(std::move(read.error()));
    return fail(AppError::message(unavailable_text(call.command)));
  };
  if (runs == RunsOn::MainThread) return CommandEntry{name, runs, body, {}};
  return CommandEntry{name, runs, {}, [body](const Call& call) -> asio::awaitable<Result<Json>> {
                        co_return body(call);
                      }};
}

}  // namespace mirevak::app

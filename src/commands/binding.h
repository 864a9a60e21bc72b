#pragma once
// Building command entries from plain functions of typed arguments: the
// arguments are read in declaration order with the record readers, the first
// failure is the answer, and the body's value is written as JSON.
//
// Compile cost matters here (every command instantiates these templates), so
// the per-entry code is plain functions; the coroutines that run bodies on
// the blocking pool or await them are shared (one per answer type at most).

#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/async/runtime.h"
#include "base/checked_join.h"
#include "commands/call.h"
#include "records/args.h"
#include "records/wire_schema.h"

namespace mirevak::commands {

// An argument read from the call's JSON object under `key`. A path's text
// holding a NUL byte is refused: the system would silently cut the path at
// it and act on another file.
template <class T>
struct Arg {
  using type = T;
  std::string_view key;
  bool path = false;
};
template <class T>
constexpr Arg<T> arg(std::string_view key) {
  return Arg<T>{key};
}

// The types a path argument may have: a text, or an optional or a list of them.
template <class T>
struct is_path_text : std::false_type {};
template <>
struct is_path_text<std::string> : std::true_type {};
template <class T>
struct is_path_text<std::optional<T>> : is_path_text<T> {};
template <class T>
struct is_path_text<std::vector<T>> : is_path_text<T> {};

template <class T>
constexpr Arg<T> path_arg(std::string_view key) {
  static_assert(is_path_text<T>::value, "a path argument is a text");
  return Arg<T>{key, true};
}

// Whether a path argument's text (or one of its texts) holds a NUL byte.
inline bool holds_nul(const std::string& text) { return base::has_nul(text); }
template <class T>
bool holds_nul(const std::vector<T>& values) {
  for (const T& value : values)
    if (holds_nul(value)) return true;
  return false;
}
template <class T>
bool holds_nul(const std::optional<T>& value) {
  return value && holds_nul(*value);
}

template <class... T>
Result<std::tuple<T...>> read_args(const Call& call, Arg<T>... args) {
  std::tuple<std::optional<T>...> read;
  std::optional<AppError> error;
  auto one = [&]<class U>(std::optional<U>& slot, Arg<U> a) {
    if (error) return;
    auto value = records::read_arg<U>(call.args, a.key, call.command);
    if (!value) {
      error = std::move(value.error());
      return;
    }
    if constexpr (is_path_text<U>::value) {
      if (a.path && holds_nul(*value)) {
        error = AppError::message(records::invalid_args_text(a.key, call.command, base::kNulInPathText));
        return;
      }
    }
    slot = std::move(*value);
  };
  std::apply([&](auto&... slot) { (one(slot, args), ...); }, read);
  if (error) return fail(std::move(*error));
  return std::apply([](auto&... slot) { return std::tuple<T...>(std::move(*slot)...); }, read);
}

// The JSON answer of a body's value: records in their JSON form, texts as
// strings, nothing as null. A typed value is written straight to its text
// (a prewritten value, base/json.h), so that a long list of records builds
// no tree of values on its way to the page.
template <class R>
Result<Json> answer_of(Result<R> result) {
  if (!result) return fail(std::move(result.error()));
  if constexpr (std::is_void_v<R>) {
    return Json(nullptr);
  } else if constexpr (std::is_same_v<R, Json>) {
    return std::move(*result);
  } else {
    std::string text;
    records::append_text(text, *result);
    return json::prewritten(text);
  }
}

// The value type R of a body's answer Result<R>, awaited or not.
template <class Answer>
struct answer_value;
template <class R>
struct answer_value<Result<R>> {
  using type = R;
};
template <class R>
struct answer_value<asio::awaitable<Result<R>>> {
  using type = R;
};
template <class F, class... T>
using answer_value_t = typename answer_value<std::invoke_result_t<const F&, const Call&, T...>>::type;

template <class R, class... T>
CommandTypes command_types(records::WireSchema& schema) {
  return CommandTypes{{schema.type<T>()...}, schema.type<R>()};
}

// An entry with its wire description: the answer's value type R and the
// argument types T.
template <class R, class... T>
CommandEntry described_entry(std::string_view name, RunsOn runs, MainBody main, TaskBody task, Arg<T>... args) {
  return CommandEntry{name, runs, std::move(main), std::move(task), {args.key...}, &command_types<R, T...>};
}

// Shared coroutines behind the entries: a synchronous body answered from a
// task, a ready answer.
TaskBody as_task(MainBody body);
asio::awaitable<Result<Json>> ready(Result<Json> result);

// Awaits fn's coroutine with the arguments it was given; they live in this
// frame until it is done, so a body may take them by reference.
template <class F, class Values>
asio::awaitable<Result<Json>> run_task(const F& fn, const Call& call, Values values) {
  co_return answer_of(co_await std::apply([&](auto&... a) { return fn(call, std::move(a)...); }, values));
}

// body(const Call&, T...) -> Result<R> as a synchronous entry body.
template <class F, class... T>
MainBody sync_body(F fn, Arg<T>... args) {
  return [fn = std::move(fn), args...](const Call& call) -> Result<Json> {
    auto read = MV_TRY(read_args(call, args...));
    return std::apply([&](auto&... a) { return answer_of(fn(call, std::move(a)...)); }, read);
  };
}

// A command run on the main thread: fn(const Call&, T...) -> Result<R>.
template <class F, class... T>
CommandEntry main_command(std::string_view name, F fn, Arg<T>... args) {
  using R = answer_value_t<F, T...>;
  return described_entry<R>(name, RunsOn::MainThread, sync_body(std::move(fn), args...), {}, args...);
}

// A task command whose body is a coroutine: fn(const Call&, T...) -> awaitable<Result<R>>.
template <class F, class... T>
CommandEntry task_command(std::string_view name, F fn, Arg<T>... args) {
  TaskBody body = [fn = std::move(fn), args...](const Call& call) -> asio::awaitable<Result<Json>> {
    auto read = read_args(call, args...);
    if (!read) return ready(fail(std::move(read.error())));
    return run_task(fn, call, std::move(*read));
  };
  return described_entry<answer_value_t<F, T...>>(name, RunsOn::Task, {}, std::move(body), args...);
}

// A task command whose arguments are the members of one record R, so that a
// member added to R cannot be left unread: each field of R is read under its
// key with the texts of a lone argument (a field that may be absent as an
// optional, absent being the member's empty value), and keys in path_keys
// are path arguments. fn(const Call&, R) -> awaitable<Result<Ret>>.
template <class R, std::size_t I>
struct RecordArg {
  static constexpr const auto& field = std::get<I>(records::RecordInfo<R>::fields);
  using Member = typename std::remove_cvref_t<decltype(field)>::Member;
  static constexpr bool widened =
      field.presence != records::Presence::Required && !records::is_std_optional<Member>::value;
  using type = std::conditional_t<widened, std::optional<Member>, Member>;

  static constexpr Arg<type> arg(std::initializer_list<std::string_view> path_keys) {
    bool path = false;
    for (std::string_view key : path_keys) path = path || key == field.key;
    return Arg<type>{field.key, path};
  }
  static void store(R& record, type value) {
    if constexpr (widened)
      field.of(record) = std::move(value).value_or(Member{});
    else
      field.of(record) = std::move(value);
  }
};

template <class R, class F, std::size_t... I>
CommandEntry record_task_command(std::string_view name, F fn, std::initializer_list<std::string_view> path_keys,
                                 std::index_sequence<I...>) {
  auto body = [fn = std::move(fn)](const Call& call, typename RecordArg<R, I>::type... values) {
    R record{};
    (RecordArg<R, I>::store(record, std::move(values)), ...);
    return fn(call, std::move(record));
  };
  return task_command(name, std::move(body), RecordArg<R, I>::arg(path_keys)...);
}

template <class R, class F>
CommandEntry record_task_command(std::string_view name, F fn, std::initializer_list<std::string_view> path_keys = {}) {
  constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(records::RecordInfo<R>::fields)>>;
  return record_task_command<R>(name, std::move(fn), path_keys, std::make_index_sequence<count>{});
}

// A command whose body blocks (files, database, child processes): it runs on
// the blocking pool of the runtime the dispatcher runs, which answers it; no
// task of the runtime passes it on. fn(const Call&, T...) -> Result<R>.
template <class F, class... T>
CommandEntry blocking_command(base::Runtime&, std::string_view name, F fn, Arg<T>... args) {
  using R = answer_value_t<F, T...>;
  return described_entry<R>(name, RunsOn::BlockingPool, sync_body(std::move(fn), args...), {}, args...);
}

// A command whose body waits on a peer over the network (it may block for as
// long as the peer's time limit): it runs on the runtime's network pool, so
// it never holds a thread that local work needs.
template <class F, class... T>
CommandEntry network_command(base::Runtime&, std::string_view name, F fn, Arg<T>... args) {
  using R = answer_value_t<F, T...>;
  return described_entry<R>(name, RunsOn::NetworkPool, sync_body(std::move(fn), args...), {}, args...);
}

// A command whose arguments are already declared but whose body is not built
// yet: it reads its arguments like the real command will (so the page meets
// the same argument errors), then answers "Command {name} is not available yet".
std::string unavailable_text(std::string_view name);
CommandEntry pending_entry(RunsOn runs, std::string_view name, MainBody read_only);

template <class... T>
CommandEntry pending_command(RunsOn runs, std::string_view name, Arg<T>... args) {
  CommandEntry entry = pending_entry(runs, name, [args...](const Call& call) -> Result<Json> {
    MV_TRY(read_args(call, args...));
    return Json(nullptr);
  });
  // It answers no value until its body is built.
  entry.arg_keys = {args.key...};
  entry.describe_types = &command_types<void, T...>;
  return entry;
}

}  // namespace mirevak::commands

#pragma once
// The one error type of the program. Every fallible operation answers
// Result<T>; at the command boundary an AppError becomes its display text.

#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

namespace mirevak {

struct AppError {
  // The order of the kinds belongs to the type.
  enum class Kind { Config, InvalidInput, Io, IoContext, JsonParse, JsonSerialize, Sqlite, Lock, Message, Localized };

  Kind kind = Kind::Message;
  std::string text;     // Config, InvalidInput, Lock, Message
  std::string path;     // Io, JsonParse
  std::string context;  // IoContext
  std::string source;   // the cause's own message: Io, IoContext, JsonParse, JsonSerialize, Sqlite
  std::string zh, en;   // Localized
  // Which refusal of a table (base/refusals.h) this is, for code that acts
  // on it: it decides on this, never on the display text, which may carry a
  // cause or a name. Empty for other errors. It views the table's constant,
  // so only a constant of a table is given as a refusal.
  std::string_view refusal;

  static AppError config(std::string text);
  static AppError invalid_input(std::string text);
  static AppError io(std::string path, std::string source);
  static AppError io_context(std::string context, std::string source);
  static AppError json(std::string path, std::string source);
  static AppError json_serialize(std::string source);
  static AppError sqlite(std::string source);
  static AppError lock(std::string text);
  static AppError message(std::string text);
  // A Message that is the refusal `refusal`, shown as `text` (the refusal
  // itself, or it with a cause).
  static AppError refused(std::string_view refusal);
  static AppError refused(std::string_view refusal, std::string text);
  // The refusal `zh` shown with its English words beside it.
  static AppError localized(std::string_view zh, std::string en);

  // The display text: what a failing command answers.
  std::string display() const;
  // Variant name and fields; written only into the crash log.
  std::string debug() const;
  // Whether the kind wraps an underlying cause.
  bool has_cause() const;

  bool operator==(const AppError&) const = default;
};

template <class T>
using Result = tl::expected<T, AppError>;
using Status = Result<void>;

inline tl::unexpected<AppError> fail(AppError e) { return tl::unexpected<AppError>(std::move(e)); }

// The display text of an error, as the command boundary answers it.
std::string app_error_message(const AppError& error);

// The operating system's message for an error code: "<text> (os error <n>)".
std::string os_error_text(int errno_value);
std::string os_error_text(const std::error_code& ec);

// A failed file operation on a known path.
AppError io_error_at(const std::string& path, int errno_value);
AppError io_error_at(const std::string& path, const std::error_code& ec);
// A file whose content cannot be read as the expected record.
AppError json_error_at(const std::string& path, std::string reader_message);

namespace detail {
// The value a propagation macro yields: the success value, or nothing for Status.
template <class T>
decltype(auto) take_value(Result<T>&& result) {
  if constexpr (std::is_void_v<T>) {
    return;
  } else {
    return T(std::move(*result));
  }
}
}  // namespace detail

}  // namespace mirevak

// Error propagation (GCC/Clang statement expressions). MV_TRY(expr) evaluates
// a Result; on error it returns that error from the enclosing function, else
// it yields the success value (nothing for Status):
//   auto rows = MV_TRY(read_rows(db));
//   MV_TRY(write_file(path, text));
// MV_CO_TRY is the same inside a coroutine (co_return).
#define MV_TRY_CONCAT_(a, b) a##b
#define MV_TRY_NAME_(n) MV_TRY_CONCAT_(mv_try_result_, n)
// name is a declared name and ret a keyword: neither can be parenthesized.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define MV_TRY_WITH_(expr, name, ret)                        \
  ({                                                         \
    auto name = (expr);                                      \
    if (!name) ret ::mirevak::fail(std::move(name.error())); \
    ::mirevak::detail::take_value(std::move(name));          \
  })
// NOLINTEND(bugprone-macro-parentheses)
#define MV_TRY(expr) MV_TRY_WITH_(expr, MV_TRY_NAME_(__COUNTER__), return )
#define MV_CO_TRY(expr) MV_TRY_WITH_(expr, MV_TRY_NAME_(__COUNTER__), co_return )

#pragma once
// The one error type of the program. Every fallible operation answers
// Result<T>; at the command boundary an AppError becomes its display text.

#include <string>
#include <system_error>

#include <tl/expected.hpp>

namespace mirevak {

struct AppError {
  // The order of the kinds belongs to the type.
  enum class Kind { Config, InvalidInput, Io, IoContext, Json, JsonSerialize, Sqlite, Lock, Message, Localized };

  Kind kind = Kind::Message;
  std::string text;     // Config, InvalidInput, Lock, Message
  std::string path;     // Io, Json
  std::string context;  // IoContext
  std::string source;   // the cause's own message: Io, IoContext, Json, JsonSerialize, Sqlite
  std::string key, zh, en;  // Localized

  static AppError config(std::string text);
  static AppError invalid_input(std::string text);
  static AppError io(std::string path, std::string source);
  static AppError io_context(std::string context, std::string source);
  static AppError json(std::string path, std::string source);
  static AppError json_serialize(std::string source);
  static AppError sqlite(std::string source);
  static AppError lock(std::string text);
  static AppError message(std::string text);
  static AppError localized(std::string key, std::string zh, std::string en);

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

// The display text of an error (consumes it, like the command boundary does).
std::string app_error_message(AppError error);

// The operating system's message for an error code: "<text> (os error <n>)".
std::string os_error_text(int errno_value);
std::string os_error_text(const std::error_code& ec);

// A failed file operation on a known path.
AppError io_error_at(const std::string& path, int errno_value);
AppError io_error_at(const std::string& path, const std::error_code& ec);
// A file whose content cannot be read as the expected record.
AppError json_error_at(const std::string& path, std::string reader_message);

}  // namespace mirevak

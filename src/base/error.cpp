/*
 * Builds the program's errors and turns them into text. Each factory sets a kind and the fields
 * that kind uses, and display() and debug() pick their fields by the kind. A new kind therefore
 * needs a factory, a case in both switches, and one in has_cause() when it wraps a cause. The
 * helpers at the end give operating system errors one wording, which other code compares against.
 */
#include "base/error.h"

#include <cstring>

#include <fmt/format.h>

#include "base/cause.h"
#include "base/refusals.h"

namespace mirevak {

namespace {
AppError make(AppError::Kind kind) {
  AppError e;
  e.kind = kind;
  return e;
}

// A quote or backslash gets a backslash before it, so the end of a field stays visible in the log:
// a"b becomes "a\"b". Other characters are copied as they are.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

AppError AppError::config(std::string text) {
  auto e = make(Kind::Config);
  e.text = std::move(text);
  return e;
}
AppError AppError::invalid_input(std::string text) {
  auto e = make(Kind::InvalidInput);
  e.text = std::move(text);
  return e;
}
AppError AppError::io(std::string path, std::string source) {
  auto e = make(Kind::Io);
  e.path = std::move(path);
  e.source = std::move(source);
  return e;
}
AppError AppError::io_context(std::string context, std::string source) {
  auto e = make(Kind::IoContext);
  e.context = std::move(context);
  e.source = std::move(source);
  return e;
}
AppError AppError::json(std::string path, std::string source) {
  auto e = make(Kind::JsonParse);
  e.path = std::move(path);
  e.source = std::move(source);
  return e;
}
AppError AppError::json_serialize(std::string source) {
  auto e = make(Kind::JsonSerialize);
  e.source = std::move(source);
  return e;
}
AppError AppError::sqlite(std::string source) {
  auto e = make(Kind::Sqlite);
  e.source = std::move(source);
  return e;
}
AppError AppError::lock(std::string text) {
  auto e = make(Kind::Lock);
  e.text = std::move(text);
  return e;
}
AppError AppError::message(std::string text) {
  auto e = make(Kind::Message);
  e.text = std::move(text);
  return e;
}
AppError AppError::refused(std::string_view refusal) { return refused(refusal, std::string(refusal)); }
// The kind stays Message, so display() shows the text alone. The refusal is kept as a view, not
// copied: its characters must outlive the error and every copy of it, as a table constant does.
AppError AppError::refused(std::string_view refusal, std::string text) {
  auto e = message(std::move(text));
  e.refusal = refusal;
  return e;
}
AppError AppError::localized(std::string_view zh, std::string en) {
  auto e = make(Kind::Localized);
  // The words are copied for display, while the refusal below keeps viewing the caller's
  // characters.
  e.zh = std::string(zh);
  e.en = std::move(en);
  e.refusal = zh;
  return e;
}

std::string AppError::display() const {
  switch (kind) {
    case Kind::Config: return base::with_cause(base::kConfigErrorWord, text);
    case Kind::InvalidInput: return base::with_cause(base::kInvalidInputWord, text);
    // Path "a.txt" with source "No such file" reads "<word>: a.txt: No such file".
    case Kind::Io: return base::with_cause(base::kIoErrorWord, path + ": " + source);
    case Kind::IoContext: return context + ": " + source;
    case Kind::JsonParse: return base::with_cause(base::kJsonParseWord, path + ": " + source);
    case Kind::JsonSerialize: return base::with_cause(base::kJsonSerializeWord, source);
    case Kind::Sqlite: return base::with_cause(base::kSqliteErrorWord, source);
    case Kind::Lock: return base::with_cause(base::kLockWord, text);
    case Kind::Message: return text;
    case Kind::Localized: return zh + " (" + en + ")";
  }
  // Reached only if kind holds a value outside the enumeration, as every enumerator returns above.
  // Having no default lets the compiler warn of a kind without a case.
  return text;
}

std::string AppError::debug() const {
  switch (kind) {
    case Kind::Config: return "Config(" + quoted(text) + ")";
    case Kind::InvalidInput: return "InvalidInput(" + quoted(text) + ")";
    case Kind::Lock: return "Lock(" + quoted(text) + ")";
    case Kind::Message: return "Message(" + quoted(text) + ")";
    case Kind::Io: return "Io { path: " + quoted(path) + ", source: " + quoted(source) + " }";
    case Kind::IoContext: return "IoContext { context: " + quoted(context) + ", source: " + quoted(source) + " }";
    case Kind::JsonParse: return "Json { path: " + quoted(path) + ", source: " + quoted(source) + " }";
    case Kind::JsonSerialize: return "JsonSerialize { source: " + quoted(source) + " }";
    case Kind::Sqlite: return "Sqlite { source: " + quoted(source) + " }";
    case Kind::Localized: return "Localized { zh: " + quoted(zh) + ", en: " + quoted(en) + " }";
  }
  return text;
}

// True for just the kinds whose factories fill source.
bool AppError::has_cause() const {
  switch (kind) {
    case Kind::Io:
    case Kind::IoContext:
    case Kind::JsonParse:
    case Kind::JsonSerialize:
    case Kind::Sqlite: return true;
    default: return false;
  }
}

std::string app_error_message(const AppError& error) { return error.display(); }

// The wording is also compared, not only shown: is_missing() looks for exactly what ENOENT gives
// here, on Linux "No such file or directory (os error 2)".
std::string os_error_text(int errno_value) {
  return fmt::format("{} (os error {})", std::strerror(errno_value), errno_value);
}

std::string os_error_text(const std::error_code& ec) {
  // Both categories hold errno values on POSIX systems; the number of another category would make
  // strerror name an unrelated error.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error_text(ec.value());
  return ec.message();
}

AppError io_error_at(const std::string& path, int errno_value) {
  return AppError::io(path, os_error_text(errno_value));
}
AppError io_error_at(const std::string& path, const std::error_code& ec) {
  return AppError::io(path, os_error_text(ec));
}
AppError json_error_at(const std::string& path, std::string reader_message) {
  return AppError::json(path, std::move(reader_message));
}

}  // namespace mirevak

#pragma once
// A prepared SQLite statement: values bound by number (?1, ?2, ...), stepped
// row by row, columns read by position. Reads are strict about the storage
// class, because SQLite's dynamic typing lets any column hold any kind.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mirevak::store {

class StatementCache;

using Blob = std::vector<std::uint8_t>;

// Which values bind, and how: NULL for nullptr, std::nullopt and an empty
// optional; flags as 0 and 1; integers up to 64 bits signed; doubles; texts;
// byte spans as blobs. Unsigned 64-bit values do not bind: they may not fit.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
concept Bindable = std::same_as<T, std::nullptr_t> || std::same_as<T, std::nullopt_t> || is_optional<T>::value ||
                   std::same_as<T, bool> ||
                   (std::is_integral_v<T> && (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t))) ||
                   std::is_floating_point_v<T> || std::is_convertible_v<const T&, std::string_view> ||
                   std::is_convertible_v<const T&, std::span<const std::uint8_t>>;

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds one value to ?index (1-based).
  template <class T>
  Status bind(int index, const T& value) {
    using U = std::remove_cvref_t<T>;
    static_assert(Bindable<U>, "this type has no SQLite binding");
    if constexpr (std::same_as<U, std::nullptr_t> || std::same_as<U, std::nullopt_t>) {
      return bind_null(index);
    } else if constexpr (is_optional<U>::value) {
      if (!value) return bind_null(index);
      return bind(index, *value);
    } else if constexpr (std::same_as<U, bool>) {
      return bind_int64(index, value ? 1 : 0);
    } else if constexpr (std::is_integral_v<U>) {
      return bind_int64(index, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<U>) {
      return bind_double(index, static_cast<double>(value));
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
      return bind_text(index, std::string_view(value));
    } else {
      return bind_blob(index, std::span<const std::uint8_t>(value));
    }
  }

  // Binds the values to ?1, ?2, ... in order.
  template <class... Args>
  Status bind_all(const Args&... args) {
    Status status;
    int index = 0;
    ((status = status ? bind(++index, args) : status), ...);
    return status;
  }

  // Advances to the next row: true when a row is ready, false when done.
  Result<bool> step();
  // Steps to the end, ignoring any rows.
  Status run();
  // Makes the statement ready to run again; bindings are cleared.
  Status reset();

  // Reading the current row by position (0-based). Each read refuses a
  // value of another storage class; an optional read also takes NULL.
  int column_count() const;
  std::string column_name(int i) const;
  bool is_null(int i) const;
  Result<std::string> text(int i) const;
  Result<std::optional<std::string>> optional_text(int i) const;
  Result<std::int64_t> int64(int i) const;
  Result<std::optional<std::int64_t>> optional_int64(int i) const;
  // A REAL column; an integer there is read as its value.
  Result<double> real(int i) const;
  Result<std::optional<double>> optional_real(int i) const;
  // A flag column: an integer where any non-zero value means true.
  Result<bool> flag(int i) const;
  Result<Blob> blob(int i) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Connection;
  // With a cache, the statement goes back to it when it ends instead of
  // being finalized.
  Statement(sqlite3* db, sqlite3_stmt* stmt, StatementCache* cache = nullptr) : db_(db), stmt_(stmt), cache_(cache) {}
  void release();

  Status bind_null(int index);
  Status bind_int64(int index, std::int64_t value);
  Status bind_double(int index, double value);
  Status bind_text(int index, std::string_view value);
  Status bind_blob(int index, std::span<const std::uint8_t> value);
  Status check_bind(int rc);
  AppError wrong_type(int i, const char* expected) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  StatementCache* cache_ = nullptr;
};

// The current row of a statement, for record mappers. A failed read answers
// an empty value and keeps the first error, so that a mapper can read all of
// its columns in one expression; the query reports the error afterwards.
class Row {
 public:
  explicit Row(const Statement& statement) : statement_(statement) {}

  std::string text(int i);
  std::optional<std::string> optional_text(int i);
  std::int64_t int64(int i);
  std::optional<std::int64_t> optional_int64(int i);
  double real(int i);
  std::optional<double> optional_real(int i);
  bool flag(int i);
  Blob blob(int i);
  bool is_null(int i) const { return statement_.is_null(i); }

  const std::optional<AppError>& error() const { return error_; }

 private:
  template <class T>
  T take(Result<T> value) {
    if (value) return std::move(*value);
    if (!error_) error_ = std::move(value.error());
    return T{};
  }

  const Statement& statement_;
  std::optional<AppError> error_;
};

}  // namespace mirevak::store

/*
 * Runs prepared SQLite statements and reads their rows with strict type checks. Values are bound
 * first, step() or run() then drives the statement, and the column reads apply to the row step()
 * last reached; reset() starts the cycle again with empty bindings. A Statement owns its handle
 * until release() passes it to the cache or finalizes it. Row wraps the same reads for mappers,
 * turning failures into empty values plus one kept error.
 */
#include "store/statement.h"

#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>

#include "store/statement_cache.h"

namespace mirevak::store {

namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "a blob";
    default: return "NULL";
  }
}

}  // namespace

// The source is left with a null handle, so its destructor releases nothing and the statement has
// one owner.
Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      cache_(std::exchange(other.cache_, nullptr)) {}

// The handle held so far is released before the new one is taken; without the self check, a
// self-move would give away its own statement and end up empty.
Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    cache_ = std::exchange(other.cache_, nullptr);
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
  if (!stmt_) return;
  if (cache_)
    cache_->put_back(stmt_);
  else
    sqlite3_finalize(stmt_);
  stmt_ = nullptr;
}

// The message belongs to the connection, not the statement, so it is read before another call on
// the connection can replace it.
Status Statement::check_bind(int rc) {
  if (rc == SQLITE_OK) return {};
  return fail(AppError::sqlite(sqlite3_errmsg(db_)));
}

Status Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(stmt_, index)); }

Status Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

Status Statement::bind_double(int index, double value) { return check_bind(sqlite3_bind_double(stmt_, index, value)); }

Status Statement::bind_text(int index, std::string_view value) {
  // data() of an empty view may be null, which SQLite would bind as NULL.
  const char* data = value.data() ? value.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text may be gone
  // by the time the statement is stepped.
  return check_bind(sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

// A null pointer would bind NULL, so an empty span points at a static byte with size 0 and is
// stored as a zero-length blob.
Status Statement::bind_blob(int index, std::span<const std::uint8_t> value) {
  static const std::uint8_t empty = 0;
  const void* data = value.data() ? static_cast<const void*>(value.data()) : &empty;
  return check_bind(sqlite3_bind_blob64(stmt_, index, data, value.size(), SQLITE_TRANSIENT));
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(AppError::sqlite(sqlite3_errmsg(db_)));
}

Status Statement::run() {
  for (;;) {
    auto more = MV_TRY(step());
    if (!more) return {};
  }
}

// After a failed step, sqlite3_reset returns that step's error again, so an error here can stem
// from the earlier run. Parameters not bound again count as NULL.
Status Statement::reset() {
  sqlite3_clear_bindings(stmt_);
  if (sqlite3_reset(stmt_) != SQLITE_OK) return fail(AppError::sqlite(sqlite3_errmsg(db_)));
  return {};
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int i) const {
  const char* name = sqlite3_column_name(stmt_, i);
  return name ? name : "";
}

bool Statement::is_null(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

// Tests the range first, because the name and type of a missing column mean nothing: index 5 in a
// row of 3 columns reports the range, not a type.
AppError Statement::wrong_type(int i, const char* expected) const {
  if (i < 0 || i >= column_count())
    return AppError::sqlite(fmt::format("column index {} out of range (the row has {} columns)", i, column_count()));
  return AppError::sqlite(fmt::format("column {} ({}) holds {}, expected {}", i, column_name(i),
                                      storage_class_name(sqlite3_column_type(stmt_, i)), expected));
}

Result<std::string> Statement::text(int i) const {
  // The class is checked before sqlite3_column_text, which would otherwise convert a number to
  // text and hide the mismatch.
  if (i < 0 || i >= column_count() || sqlite3_column_type(stmt_, i) != SQLITE_TEXT) return fail(wrong_type(i, "text"));
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  return std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
}

Result<std::optional<std::string>> Statement::optional_text(int i) const {
  // Only an index within the row can count as NULL here; one outside it goes on to text(), which
  // reports it as an error.
  if (i >= 0 && i < column_count() && is_null(i)) return std::optional<std::string>();
  return text(i).map([](std::string s) { return std::optional<std::string>(std::move(s)); });
}

Result<std::int64_t> Statement::int64(int i) const {
  if (i < 0 || i >= column_count() || sqlite3_column_type(stmt_, i) != SQLITE_INTEGER)
    return fail(wrong_type(i, "an integer"));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i));
}

Result<std::optional<std::int64_t>> Statement::optional_int64(int i) const {
  if (i >= 0 && i < column_count() && is_null(i)) return std::optional<std::int64_t>();
  return int64(i).map([](std::int64_t v) { return std::optional<std::int64_t>(v); });
}

Result<double> Statement::real(int i) const {
  // An index out of range is treated as NULL, so it fails the test below and wrong_type words the
  // error.
  int type = i >= 0 && i < column_count() ? sqlite3_column_type(stmt_, i) : SQLITE_NULL;
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return fail(wrong_type(i, "a real"));
  return sqlite3_column_double(stmt_, i);
}

Result<std::optional<double>> Statement::optional_real(int i) const {
  if (i >= 0 && i < column_count() && is_null(i)) return std::optional<double>();
  return real(i).map([](double v) { return std::optional<double>(v); });
}

Result<bool> Statement::flag(int i) const {
  return int64(i).map([](std::int64_t v) { return v != 0; });
}

Result<Blob> Statement::blob(int i) const {
  if (i < 0 || i >= column_count() || sqlite3_column_type(stmt_, i) != SQLITE_BLOB)
    return fail(wrong_type(i, "a blob"));
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, i));
  auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i));
  // SQLite returns a null pointer for a zero-length blob, which becomes an empty Blob rather than
  // an error.
  return data ? Blob(data, data + size) : Blob();
}

std::string Row::text(int i) { return take(statement_.text(i)); }
// A failed read gives nullopt just as a stored NULL does; only error() tells the two apart.
std::optional<std::string> Row::optional_text(int i) { return take(statement_.optional_text(i)); }
std::int64_t Row::int64(int i) { return take(statement_.int64(i)); }
std::optional<std::int64_t> Row::optional_int64(int i) { return take(statement_.optional_int64(i)); }
double Row::real(int i) { return take(statement_.real(i)); }
std::optional<double> Row::optional_real(int i) { return take(statement_.optional_real(i)); }
bool Row::flag(int i) { return take(statement_.flag(i)); }
Blob Row::blob(int i) { return take(statement_.blob(i)); }

}  // namespace mirevak::store

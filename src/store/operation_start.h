#pragma once
// Steps that start the store's operations: a connection opened for an id
// that has passed its check, and a write transaction begun together with the
// row it is to change.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/transaction.h"

namespace mirevak::store {

// A connection opened for one record id, checked and trimmed before.
struct ConnectionForId {
  Connection connection;
  std::string id;
};

// Opens a connection once the id has passed its check; a failed check is
// passed on and no connection is opened.
inline Result<ConnectionForId> open_for_id(const Database& database, Result<std::string> id) {
  if (!id) return fail(std::move(id.error()));
  auto connection = MV_TRY(open_connection(database));
  return ConnectionForId{std::move(connection), std::move(*id)};
}

// A write transaction together with the row read inside it.
template <class T>
struct LockedRow {
  Transaction tx;
  T row;
};

// Begins a write transaction on `connection` and runs `read` inside it, so
// no other write changes what it read before this transaction's own writes.
// A failed read is passed on and the transaction rolled back.
template <class Read, class Row = typename std::invoke_result_t<Read&>::value_type>
Result<LockedRow<Row>> begin_and_read(Connection& connection, Read&& read) {
  auto tx = MV_TRY(Transaction::begin(connection));
  auto row = MV_TRY(read());
  return LockedRow<Row>{std::move(tx), std::move(row)};
}

// begin_and_read of the row `fetch` finds by id; InvalidInput `missing` when
// there is no such row.
template <class Fetch,
          class Row = typename std::invoke_result_t<Fetch&, Connection&, const std::string&>::value_type::value_type>
Result<LockedRow<Row>> begin_with_row(Connection& connection, const std::string& id, Fetch&& fetch,
                                      std::string_view missing) {
  return begin_and_read(connection, [&]() -> Result<Row> {
    auto row = MV_TRY(fetch(connection, id));
    if (!row) return fail(AppError::invalid_input(std::string(missing)));
    return std::move(*row);
  });
}

}  // namespace mirevak::store

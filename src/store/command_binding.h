#pragma once
// Store commands: their bodies take the store handle first. The handle comes
// from a source the application provides, asked at call time (the table is
// built before the setup step resolves the configuration directory).

#include <functional>
#include <type_traits>
#include <utility>

#include "commands/call.h"
#include "store/database.h"

namespace mirevak::store {

using DatabaseSource = std::function<Result<Database>()>;

// Turns body(const Database&, T...) -> Result<R> into the command body
// (const Call&, T...) -> Result<R> that blocking_command runs.
template <class F>
auto with_database(DatabaseSource source, F body) {
  return [source = std::move(source), body](
             const commands::Call&, auto... args) -> std::invoke_result_t<F, const Database&, decltype(args)...> {
    auto database = MV_TRY(source());
    return body(database, std::move(args)...);
  };
}

}  // namespace mirevak::store

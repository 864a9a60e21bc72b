#pragma once
// Store commands: their bodies take the store handle first. Every call
// obtains a fresh handle on the configuration directory's database, which
// creates the file when needed and brings its schema up to date, so a file
// replaced or restored while the application runs is migrated before use.

#include <type_traits>
#include <utility>

#include "app/commands/dispatcher.h"
#include "app/services.h"
#include "store/database.h"

namespace mirevak::app {

// The handle of the database in the configuration directory. The directory
// is resolved by the setup step, before the host delivers any call; an
// unresolved one is refused rather than putting the file in the working
// folder.
inline Result<store::Database> command_database(const AppServices& services) {
  if (services.config_dir.empty())
    return fail(AppError::message("the configuration directory is not resolved yet"));
  return store::database_at_default_path(services.config_dir);
}

// Turns body(const Database&, T...) -> Result<R> into the command body
// (const Call&, T...) -> Result<R> that blocking_command runs. The
// directory is read at call time: the table is built before the setup step
// resolves it.
template <class F>
auto with_database(const AppServices& services, F body) {
  return [&services, body](const Call&, auto... args)
             -> std::invoke_result_t<F, const store::Database&, decltype(args)...> {
    auto database = command_database(services);
    if (!database) return fail(std::move(database.error()));
    return body(*database, std::move(args)...);
  };
}

}  // namespace mirevak::app

#pragma once
// The database of the configuration directory, as command bodies reach it.
// Every call obtains a handle, which creates the file when needed and brings
// its schema up to date, so a file replaced or restored while the
// application runs is migrated before use. A database that could not be
// opened at start-up leaves the store unavailable for the run: its commands
// answer why.

#include "app/app_refusals.h"
#include "app/shell/services.h"
#include "base/cause.h"
#include "store/database.h"

namespace mirevak::app {

// The directory is resolved by the setup step, before the host delivers any
// call; an unresolved one is refused rather than putting the file in the
// working folder.
inline Result<std::filesystem::path> command_config_dir(const AppServices& services) {
  if (services.config_dir.empty()) return fail(AppError::message("the configuration directory is not resolved yet"));
  return services.config_dir;
}

inline Result<store::Database> command_database(const AppServices& services) {
  if (services.store_unavailable)
    return fail(AppError::message(base::with_cause(kStoreUnavailableText, *services.store_unavailable)));
  return store::database_at_default_path(MV_TRY(command_config_dir(services)));
}

}  // namespace mirevak::app

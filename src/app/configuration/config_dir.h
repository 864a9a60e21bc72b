#pragma once
// The per-user configuration directory: where it lies, the entries it holds,
// and the copy of an earlier version's folder into it.
//
// Linux places: the configuration directory is "$XDG_DATA_HOME/MirevakVorn"
// (default "$HOME/.local/share/MirevakVorn"); the earlier versions' folder is
// "$HOME/mirevakvorn". APP_TEST_HOME moves everything under one test folder.

#include <filesystem>

#include "base/error.h"

namespace mirevak::app {

inline constexpr const char* kConfigLogTarget = "mirevak_vorn_lib::config";

// Entry names inside the configuration directory.
inline constexpr const char* kSettingsFileName = "settings.json";
inline constexpr const char* kModelsFileName = "models.json";
inline constexpr const char* kDatabaseFileName = "mirevakvorn.sqlite";
inline constexpr const char* kToolsDirName = "tools";
inline constexpr const char* kLogsDirName = "logs";
inline constexpr const char* kCrashLogName = "crash.log";
inline constexpr const char* kAuthFileName = "mirevak_auth.json";

// The user's home folder: APP_TEST_HOME (trimmed of Unicode white space; a
// blank or ill-formed value counts as unset), else $HOME, else the password
// database's entry, else "." after a warning. Never fails.
std::filesystem::path resolve_home_dir();

// The configuration directory. Computes the path only; in the normal case it
// first copies the entries still missing there from the earlier versions'
// folder (every call, so a failed copy is retried on the next one). Never
// fails: a failed copy is logged as a warning.
std::filesystem::path resolve_app_data_dir();

// The folder of the shipped data (the "agent-skills" folder): beside the
// program, or the folder MIREVAK_RESOURCE_DIR names (development, tests).
Result<std::filesystem::path> resource_dir();

// resolve_app_data_dir() / "tools": the parent of the runtime installs.
std::filesystem::path tools_dir();

// Copies a file or a folder tree. Folders are created with missing parents,
// files replace existing files, a symbolic link is never entered as a folder
// (a link to a file is copied as that file). Stops at the first failure and
// removes nothing already copied.
Status copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace mirevak::app

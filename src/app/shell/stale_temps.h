#pragma once
// Temporary files of atomic writes that a killed process left behind
// (".settings.json.tmp-Ab12Cd" and the like), removed at start-up from the
// folders this program writes that way: the configuration folder, the
// downloaded runtimes' folders and the autostart folder. Project folders are
// the user's and are left as they are.

#include <filesystem>

namespace mirevak::app {

// Logs how many were removed, when any were.
void remove_stale_write_temps(const std::filesystem::path& config_dir);

}  // namespace mirevak::app

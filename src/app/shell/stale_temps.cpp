/*
 * Gathers the folders first, then sweeps each for leftover temporary files and logs only where
 * some were removed.
 */
#include "app/shell/stale_temps.h"

#include <vector>

#include "app/configuration/auto_launch.h"
#include "app/configuration/config_dir.h"
#include "app/diagnostics/logging.h"
#include "base/atomic_temps.h"
#include "runtimes/layout.h"
#include "runtimes/runtime_kind.h"

namespace mirevak::app {

namespace fs = std::filesystem;

void remove_stale_write_temps(const fs::path& config_dir) {
  std::vector<fs::path> folders{config_dir};
  for (runtimes::RuntimeKind kind : runtimes::kAllRuntimes) {
    // One folder per kind, so a kind added to kAllRuntimes is swept too.
    folders.push_back(runtimes::install_dir(config_dir / kToolsDirName, kind));
  }
  // The entry names a file, so its parent folder is the one to sweep.
  if (auto autostart = auto_launch_entry()) folders.push_back(autostart->file.parent_path());
  for (const fs::path& folder : folders) {
    if (const std::size_t removed = base::remove_stale_atomic_temps(folder); removed > 0) {
      logger(kAppLogTarget)->info("Removed {} stale temporary file(s) from {}", removed, folder.string());
    }
  }
}

}  // namespace mirevak::app

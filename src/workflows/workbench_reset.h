#pragma once
// Putting a drama project's default workbench definition back, keeping the
// replaced one in ".mirevak/workbench-history".

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/time.h"

namespace mirevak::workflows {

struct DramaWorkbenchResetResult {
  std::string workbenchPath = ".mirevak/workbench.json";
  std::optional<std::string> backupPath;  // none: there was nothing to keep
};
Json to_json(const DramaWorkbenchResetResult& result);

Result<DramaWorkbenchResetResult> reset_drama_workbench(const std::filesystem::path& project_root,
                                                        const base::Clock& clock);

}  // namespace mirevak::workflows

#include "workflows/workbench_reset.h"

#include "base/files_within.h"
#include "base/fs.h"
#include "contracts/drama_workbench.h"
#include "projects/project_paths.h"
#include "workflows/drama_workspace.h"
#include "workflows/json_documents.h"
#include "workflows/workflow_refusals.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWorkbench = ".mirevak/workbench.json";
constexpr std::string_view kHistory = ".mirevak/workbench-history";
constexpr int kMaxBackupSuffix = 999;

// Keeps the workbench's bytes under the first free name of the history
// folder, created there by descriptors: two resets never pick one name,
// and a history folder swapped for a link never carries the copy outside.
Result<std::string> keep_backup(const fs::path& root, const std::string& old_bytes, const base::Clock& clock) {
  const std::string stamp = MV_TRY(base::format_local(clock.now(), "%Y%m%d-%H%M%S"));
  const base::FolderWithin history = MV_TRY(base::make_folder_within(root, kHistory));
  for (int n = 0; n <= kMaxBackupSuffix; ++n) {
    const std::string name =
        n == 0 ? "workbench-" + stamp + ".json" : "workbench-" + stamp + "-" + std::to_string(n) + ".json";
    if (MV_TRY(base::create_new_file_at(history.fd.get(), name, history.path / name, old_bytes, 0644)))
      return std::string(kHistory) + "/" + name;
  }
  return fail(AppError::message(std::string(kNoBackupNameText)));
}

}  // namespace

Json to_json(const DramaWorkbenchResetResult& result) {
  Json out = Json::object();
  out["workbenchPath"] = result.workbenchPath;
  out["backupPath"] = result.backupPath ? Json(*result.backupPath) : Json(nullptr);
  return out;
}

Result<DramaWorkbenchResetResult> reset_drama_workbench(const fs::path& project_root, const base::Clock& clock) {
  const fs::path root = MV_TRY(projects::canonicalize_path(project_root));
  const bool english = detect_drama_path_language(root, "zh-CN");
  MV_TRY(base::make_folder_within(root, kHistory));
  // A workbench linked elsewhere in the project is kept and replaced
  // there; one linked out of the project is refused.
  const auto old_bytes = MV_TRY(base::read_document_within(root, kWorkbench));

  DramaWorkbenchResetResult result;
  if (old_bytes) result.backupPath = MV_TRY(keep_backup(root, *old_bytes, clock));
  MV_TRY(write_json_document(root, kWorkbench, contracts::drama_workbench_definition(english)));
  return result;
}

}  // namespace mirevak::workflows

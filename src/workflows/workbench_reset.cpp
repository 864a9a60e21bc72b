#include "workflows/workbench_reset.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/checked_join.h"
#include "base/files_within.h"
#include "base/fs.h"
#include "contracts/drama_workbench.h"
#include "projects/project_paths.h"
#include "workflows/drama_workspace.h"
#include "workflows/json_documents.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWorkbench = ".mirevak/workbench.json";
constexpr std::string_view kHistory = ".mirevak/workbench-history";
constexpr int kMaxBackupSuffix = 999;

// Writes `bytes` to a new file at `path`; false when something is already
// there. Creating exclusively means two resets can never pick one name.
Result<bool> write_new_file(const fs::path& path, std::string_view bytes, const std::string& shown) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return fail(io_error_at(shown, errno));
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return fail(io_error_at(shown, err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(io_error_at(shown, errno));
  return true;
}

Result<std::string> keep_backup(const fs::path& root, const fs::path& workbench, const base::Clock& clock) {
  const std::string stamp = MV_TRY(base::format_local(clock.now(), "%Y%m%d-%H%M%S"));
  const std::string old_bytes = MV_TRY(base::read_state_file(workbench, base::kProjectDocumentLimit));
  for (int n = 0; n <= kMaxBackupSuffix; ++n) {
    const std::string name =
        n == 0 ? "workbench-" + stamp + ".json" : "workbench-" + stamp + "-" + std::to_string(n) + ".json";
    const std::string relative = std::string(kHistory) + "/" + name;
    const fs::path candidate = MV_TRY(projects::join_within_project(root, relative));
    if (entry_exists(candidate)) continue;
    if (MV_TRY(write_new_file(candidate, old_bytes, projects::path_text(workbench)))) return relative;
  }
  return fail(AppError::message("无法生成工作台历史备份文件名"));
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
  const fs::path workbench = MV_TRY(base::checked_join_for_reading(root, kWorkbench));

  DramaWorkbenchResetResult result;
  if (entry_exists(workbench)) result.backupPath = MV_TRY(keep_backup(root, workbench, clock));
  MV_TRY(write_json_document(root, kWorkbench, contracts::drama_workbench_definition(english)));
  return result;
}

}  // namespace mirevak::workflows

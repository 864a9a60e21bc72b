#include "projects/git_status.h"

#include "base/text.h"
#include "platform/child_run.h"
#include "projects/project_paths.h"

namespace mirevak::projects {

namespace fs = std::filesystem;

namespace {

std::string_view status_word(char x, char y) {
  if (x == '?' && y == '?') return "untracked";
  auto either = [&](char c) { return x == c || y == c; };
  if (either('U')) return "conflict";
  if (either('R')) return "renamed";
  if (either('A')) return "added";
  if (either('D')) return "deleted";
  return "modified";
}

std::string branch_of(std::string_view header) {
  const std::size_t dots = header.find("...");
  std::string_view name = base::trim_unicode(header.substr(0, dots));
  while (name.starts_with("heads/")) name.remove_prefix(6);
  return std::string(name);
}

}  // namespace

Result<WorkspaceGitStatus> parse_git_status(std::string_view output) {
  if (!base::is_valid_utf8(output)) return fail(AppError::invalid_input("Git 输出不是 UTF-8 文本"));
  WorkspaceGitStatus status;
  status.isRepo = true;
  std::optional<std::string> branch;
  while (!output.empty()) {
    const std::size_t end = std::min(output.find('\n'), output.size());
    std::string_view line = output.substr(0, end);
    output.remove_prefix(std::min(end + 1, output.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() < 3) continue;
    if (line.starts_with("## ")) {
      branch = branch_of(line.substr(3));
      continue;
    }
    if (line.size() == 3) continue;
    std::string_view path = base::trim_unicode(line.substr(3));
    if (const std::size_t arrow = path.rfind(" -> "); arrow != std::string_view::npos)
      path = base::trim_unicode(path.substr(arrow + 4));
    if (path.empty()) continue;
    status.entries.push_back(WorkspaceGitEntry{std::string(path), std::string(status_word(line[0], line[1]))});
  }
  if (branch && !branch->empty()) status.branch = std::move(branch);
  status.clean = status.entries.empty();
  return status;
}

Result<WorkspaceGitStatus> workspace_git_status(const fs::path& project_dir) {
  const fs::path root = MV_TRY(canonicalize_path(project_dir));
  const auto git = platform::find_program_on_path("git");
  if (!git) return WorkspaceGitStatus{};
  platform::ChildRun run;
  run.program = *git;
  run.args = {"-c",      "core.fsmonitor=false", "--no-optional-locks", "-C", root.string(), "status", "--porcelain=v1",
              "--branch"};
  auto output = platform::run_to_end(run);
  if (!output) return fail(AppError::io(path_text(root), output.error().source));
  if (output->exit_code != 0) return WorkspaceGitStatus{};
  return parse_git_status(output->out);
}

}  // namespace mirevak::projects

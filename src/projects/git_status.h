#pragma once
// Whether a project folder lies in a git repository, its branch and its
// changed paths, read from one run of git's porcelain status.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/record.h"

namespace mirevak::projects {

struct WorkspaceGitEntry {
  std::string path;    // as git prints it (quoted paths stay quoted); a rename's new path
  std::string status;  // "untracked", "conflict", "renamed", "added", "deleted" or "modified"

  bool operator==(const WorkspaceGitEntry&) const = default;
};

struct WorkspaceGitStatus {
  bool isRepo = false;
  std::optional<std::string> branch;
  bool clean = true;
  std::vector<WorkspaceGitEntry> entries;

  bool operator==(const WorkspaceGitStatus&) const = default;
};

// Reads `git status --porcelain=v1 --branch` output; InvalidInput when it
// is not UTF-8.
Result<WorkspaceGitStatus> parse_git_status(std::string_view output);

// Runs git (found on PATH, started by its absolute path) in the canonical
// project folder. No git, or a folder outside any repository, answers
// isRepo false. The repository's own configuration cannot make the status
// run a program (no file-system monitor) or take locks.
Result<WorkspaceGitStatus> workspace_git_status(const std::filesystem::path& project_dir);

}  // namespace mirevak::projects

namespace mirevak::records {

template <>
struct RecordInfo<projects::WorkspaceGitEntry> {
  using R = projects::WorkspaceGitEntry;
  static constexpr std::string_view name = "WorkspaceGitEntry";
  static constexpr auto fields = std::tuple{required("path", &R::path), required("status", &R::status)};
};

template <>
struct RecordInfo<projects::WorkspaceGitStatus> {
  using R = projects::WorkspaceGitStatus;
  static constexpr std::string_view name = "WorkspaceGitStatus";
  static constexpr auto fields = std::tuple{required("isRepo", &R::isRepo), optional("branch", &R::branch),
                                            required("clean", &R::clean), required("entries", &R::entries)};
};

}  // namespace mirevak::records

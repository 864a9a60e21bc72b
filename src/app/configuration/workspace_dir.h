#pragma once
// The workspace directory (where managed projects are created) and moving it
// to another folder, contents included: top-level entries are renamed where
// possible and copied then deleted where not, project paths in the database
// are rewritten, the settings saved, and every step undone when a later one
// fails.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/configuration/settings.h"
#include "base/error.h"
#include "base/json.h"
#include "records/record.h"
#include "records/settings_records.h"

namespace mirevak::app {

inline constexpr const char* kWorkspaceMigrationProgressEvent = "workspace-dir-migration-progress";

struct WorkspaceDirMigrationProgress {
  std::string phase;  // "preparing", "moving" or "completed"
  std::uint64_t completedEntries = 0;
  std::uint64_t totalEntries = 0;
  std::optional<std::string> currentEntry;  // relative to the old folder; null when none

  bool operator==(const WorkspaceDirMigrationProgress&) const = default;
};

struct WorkspaceDirMigrationResult {
  std::string previousPath;
  std::string nextPath;  // exactly as given
  std::uint64_t movedEntries = 0;
  std::uint64_t updatedProjects = 0;

  bool operator==(const WorkspaceDirMigrationResult&) const = default;
};

// One top-level entry that has been moved, in the order moved.
struct MovedEntry {
  std::filesystem::path source;
  std::filesystem::path target;
  std::uint64_t count = 0;
};

using MigrationProgressSink = std::function<void(const WorkspaceDirMigrationProgress&)>;

// Where the move stands: the old folder (the root of relative paths), the
// sink, and the entry counts.
struct MoveProgress {
  std::filesystem::path root;
  MigrationProgressSink sink;
  std::uint64_t completed = 0;
  std::uint64_t total = 0;
};

// Renames a path; answers 0 or the errno. Injected so tests can force the
// copy fallback that a move to another file system takes.
using RenameFn = std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;
// Rewrites the project paths under one root to another; answers the number
// of projects changed.
using ProjectPathMigrator =
    std::function<Result<std::uint64_t>(const std::string& old_root, const std::string& new_root)>;

// rename(2) that never replaces an existing target (renameat2 RENAME_NOREPLACE).
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// What the move works with besides its arguments. Without a project path
// migrator there is no database to update (0 projects).
struct WorkspaceMoveContext {
  SettingsStore& settings;
  ProjectPathMigrator migrate_project_paths;
  MigrationProgressSink progress;
  RenameFn rename = rename_no_replace;
  // The journal of the move (workspace_move_journal.h); empty: beside the
  // settings file.
  std::filesystem::path journal;
};

// The trimmed `workspaceDir` of the settings when set, else
// "<home>/mirevakvorn/projects" when it exists, else
// "<home>/MirevakVorn/projects". Creates nothing.
std::filesystem::path default_workspace_dir(const records::AppSettings& settings);
// default_workspace_dir of the process-wide settings.
std::filesystem::path current_workspace_dir();

// Points the settings at `new_path` and, when `migrate_contents` is on,
// moves the old folder's contents there first.
Result<WorkspaceDirMigrationResult> migrate_workspace_dir(const std::string& new_path, bool migrate_contents,
                                                          const WorkspaceMoveContext& context);

// The steps of the move, each usable on its own.
// `before_removal` runs once the copy is complete; its failure counts as the
// copy's.
Status move_entry_by_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                          MoveProgress* progress, const std::function<Status()>& before_removal = {});
Status copy_tree_for_migration(const std::filesystem::path& source, const std::filesystem::path& target,
                               MoveProgress* progress);
Result<std::uint64_t> count_tree_entries(const std::filesystem::path& path);
Status remove_tree_for_migration(const std::filesystem::path& path);
Result<bool> path_exists(const std::filesystem::path& path);
bool is_dot_underscore_name(const std::filesystem::path& path);
Status rollback_moved_entries(const std::vector<MovedEntry>& moved, const RenameFn& rename);
void report_move_progress(const MoveProgress& progress, const std::optional<std::filesystem::path>& current);

// The path's text, with bytes that are not UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// A sink that sends each progress as "workspace-dir-migration-progress".
MigrationProgressSink emit_workspace_migration_progress(std::function<void(std::string_view, const Json&)> emit);

}  // namespace mirevak::app

namespace mirevak::records {

template <>
struct RecordInfo<app::WorkspaceDirMigrationProgress> {
  static constexpr std::string_view name = "WorkspaceDirMigrationProgress";
  static constexpr auto fields = std::tuple{
      required("phase", &app::WorkspaceDirMigrationProgress::phase),
      required("completedEntries", &app::WorkspaceDirMigrationProgress::completedEntries),
      required("totalEntries", &app::WorkspaceDirMigrationProgress::totalEntries),
      optional("currentEntry", &app::WorkspaceDirMigrationProgress::currentEntry),
  };
};

template <>
struct RecordInfo<app::WorkspaceDirMigrationResult> {
  static constexpr std::string_view name = "WorkspaceDirMigrationResult";
  static constexpr auto fields = std::tuple{
      required("previousPath", &app::WorkspaceDirMigrationResult::previousPath),
      required("nextPath", &app::WorkspaceDirMigrationResult::nextPath),
      required("movedEntries", &app::WorkspaceDirMigrationResult::movedEntries),
      required("updatedProjects", &app::WorkspaceDirMigrationResult::updatedProjects),
  };
};

}  // namespace mirevak::records

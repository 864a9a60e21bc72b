#include "app/configuration/workspace_dir.h"
#include "base/cause.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <mutex>
#include <utility>

#include "app/app_refusals.h"
#include "app/configuration/config_dir.h"
#include "app/configuration/workspace_move_journal.h"
#include "app/diagnostics/logging.h"
#include "base/file_lock.h"
#include "base/fs.h"
#include "base/path_containment.h"
#include "base/text.h"

namespace mirevak::app {

namespace fs = std::filesystem;
using records::AppSettings;

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Path components as the file system compares them: exact bytes, with empty
// and "." components (repeated or trailing separators) left out.
std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> out;
  for (const auto& part : path) {
    const std::string& text = part.native();
    if (text.empty() || text == ".") continue;
    out.push_back(text);
  }
  return out;
}

// Whether either path lies in the other (or they are the same).
bool nested(const fs::path& a, const fs::path& b) { return base::is_within(a, b) || base::is_within(b, a); }

// The path relative to `root` as text, or the whole path when it is not
// under `root`.
std::string relative_text(const fs::path& path, const fs::path& root) {
  const auto p = components(path);
  const auto r = components(root);
  if (r.size() > p.size() || !std::equal(r.begin(), r.end(), p.begin())) return path_text(path);
  fs::path rest;
  for (auto it = p.begin() + static_cast<std::ptrdiff_t>(r.size()); it != p.end(); ++it) rest /= *it;
  return path_text(rest);
}

AppError io_at(const fs::path& path, int errno_value) { return io_error_at(path.string(), errno_value); }

// A folder's entry names, sorted so that moves and their events come in a
// stable order whatever order the file system lists them in.
Result<std::vector<std::string>> list_names(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return fail(io_error_at(dir.string(), ec));
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().native());
  }
  if (ec) return fail(io_error_at(dir.string(), ec));
  std::sort(names.begin(), names.end());
  return names;
}

bool exists_following_links(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

void send(const MigrationProgressSink& sink, std::string phase, std::uint64_t completed, std::uint64_t total) {
  if (sink) sink(WorkspaceDirMigrationProgress{std::move(phase), completed, total, std::nullopt});
}

void tick(MoveProgress* progress, const fs::path& path) {
  if (progress == nullptr) return;
  progress->completed = std::min(saturating_add(progress->completed, 1), progress->total);
  report_move_progress(*progress, path);
}

void warn_rename_fallback(const fs::path& from, const fs::path& to, int errno_value) {
  logger(kSettingsLogTarget)
      ->warn("重命名工作目录内容失败，改用复制后删除。来源: {}, 目标: {}, 错误: {}", path_text(from), path_text(to),
             os_error_text(errno_value));
}

// The journal of the running move: written before each step, so that a
// process that ends mid-way leaves a record the next start can finish from.
class JournalWriter {
 public:
  JournalWriter(fs::path file, WorkspaceMoveJournal journal) : file_(std::move(file)), journal_(std::move(journal)) {}

  Status at(std::uint64_t current, std::string_view step) {
    journal_.current = current;
    journal_.step = std::string(step);
    return write_workspace_move_journal(file_, journal_);
  }
  // The move is over (done, or undone completely).
  void close() {
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT)
      logger(kSettingsLogTarget)->warn("Failed to remove {}: {}", path_text(file_), os_error_text(errno));
  }

 private:
  fs::path file_;
  WorkspaceMoveJournal journal_;
};

// Puts the moved entries back. The journal goes with a complete rollback;
// after a failed one it stays, and the next start finishes the move.
void rollback_or_warn(const std::vector<MovedEntry>& moved, const RenameFn& rename, JournalWriter* journal) {
  if (auto undone = rollback_moved_entries(moved, rename); !undone) {
    logger(kSettingsLogTarget)->warn("回滚工作目录文件迁移失败: {}", undone.error().display());
    return;
  }
  if (journal) journal->close();
}

// The top-level entries of the old folder that will move, with their counts;
// none at all when the old folder is gone. Refuses before anything moves when
// an entry's name is taken in the new folder.
Result<std::optional<std::vector<MovedEntry>>> plan_move(const fs::path& previous, const fs::path& next) {
  struct stat st {};
  if (::stat(previous.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode)) return fail(AppError::invalid_input(std::string(kWorkspaceNotFolderText)));

  auto names = MV_TRY(list_names(previous));
  std::vector<MovedEntry> plan;
  for (const auto& name : names) {
    const fs::path source = previous / name;
    if (is_dot_underscore_name(source)) continue;
    auto count = MV_TRY(count_tree_entries(source));
    plan.push_back(MovedEntry{source, next / name, count});
  }
  for (const auto& entry : plan) {
    auto taken = MV_TRY(path_exists(entry.target));
    if (taken) return fail(AppError::invalid_input(base::with_cause(kWorkspaceNameTakenText, path_text(entry.target))));
  }
  return std::optional(std::move(plan));
}

// Moves the planned entries one by one. On a failure the entries moved so
// far are put back and the failure is the answer.
Result<std::vector<MovedEntry>> move_entries(const std::vector<MovedEntry>& plan, const fs::path& previous,
                                             const WorkspaceMoveContext& context, JournalWriter& journal) {
  MoveProgress progress{previous, context.progress, 0, 0};
  for (const auto& entry : plan) progress.total = saturating_add(progress.total, entry.count);
  report_move_progress(progress, std::nullopt);

  std::vector<MovedEntry> moved;
  auto failed = [&](AppError error) -> Result<std::vector<MovedEntry>> {
    rollback_or_warn(moved, context.rename, &journal);
    return fail(std::move(error));
  };
  for (const auto& entry : plan) {
    if (auto noted = journal.at(moved.size(), kMoveStepRename); !noted) return failed(std::move(noted.error()));
    if (const int err = context.rename(entry.source, entry.target); err == 0) {
      progress.completed = std::min(saturating_add(progress.completed, entry.count), progress.total);
      report_move_progress(progress, entry.source);
    } else if (err == EEXIST || err == ENOTEMPTY) {
      // The name was taken after the check: copying would merge into (and
      // its clean-up delete) what is there, so refuse as the check would have.
      return failed(AppError::invalid_input(base::with_cause(kWorkspaceNameTakenText, path_text(entry.target))));
    } else {
      // Another file system (or a rename refused for any other reason).
      warn_rename_fallback(entry.source, entry.target, err);
      if (auto noted = journal.at(moved.size(), kMoveStepCopy); !noted) return failed(std::move(noted.error()));
      auto copied = move_entry_by_copy(entry.source, entry.target, &progress,
                                       [&] { return journal.at(moved.size(), kMoveStepRemove); });
      if (!copied) return failed(std::move(copied.error()));
    }
    moved.push_back(entry);
  }
  return moved;
}

}  // namespace

std::string path_text(const fs::path& path) { return base::lossy_utf8(path.native()); }

int rename_no_replace(const fs::path& from, const fs::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

fs::path default_workspace_dir(const AppSettings& settings) {
  if (settings.workspaceDir) {
    const std::string_view set = base::trim_unicode(*settings.workspaceDir);
    if (!set.empty()) return fs::path(std::string(set));
  }
  const fs::path home = resolve_home_dir();
  fs::path lower = home / "mirevakvorn" / "projects";
  if (exists_following_links(lower)) return lower;
  return home / "MirevakVorn" / "projects";
}

fs::path current_workspace_dir() { return default_workspace_dir(load_settings()); }

Result<WorkspaceDirMigrationResult> migrate_workspace_dir(const std::string& new_path, bool migrate_contents,
                                                          const WorkspaceMoveContext& context) {
  // One move at a time: a second move must start from where the first one
  // put the files, or the setting would name a folder they never reached.
  // The lock of the journal keeps out other processes of the program.
  static std::mutex moving;
  std::lock_guard one_at_a_time(moving);
  const fs::path journal_file = workspace_move_journal_path(context);
  const base::FileLock other_processes = MV_TRY(base::FileLock::take(journal_file));
  const fs::path next(new_path);
  if (!next.is_absolute()) return fail(AppError::invalid_input(std::string(kWorkspaceNotAbsoluteText)));

  const fs::path previous = default_workspace_dir(context.settings.load());
  std::optional<fs::path> canonical_previous;
  if (exists_following_links(previous)) {
    std::error_code ec;
    canonical_previous = fs::canonical(previous, ec);
    if (ec) return fail(io_error_at(previous.string(), ec));
  }
  if (canonical_previous && migrate_contents && nested(next, previous)) {
    return fail(AppError::invalid_input(std::string(kWorkspaceNestedText)));
  }

  struct stat st {};
  if (::stat(next.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return fail(AppError::invalid_input(std::string(kWorkspaceIsFileText)));
  }
  std::error_code ec;
  fs::create_directories(next, ec);
  if (ec) return fail(io_error_at(next.string(), ec));
  const fs::path canonical_next = fs::canonical(next, ec);
  if (ec) return fail(io_error_at(next.string(), ec));

  WorkspaceDirMigrationResult result{path_text(previous), new_path, 0, 0};
  if (canonical_previous) {
    // By identity: a second mount of the old folder is the old folder.
    if (folder_id(*canonical_previous) == folder_id(canonical_next)) return result;
    if (migrate_contents && folders_nested(canonical_next, *canonical_previous)) {
      return fail(AppError::invalid_input(std::string(kWorkspaceNestedText)));
    }
  }

  std::vector<MovedEntry> moved;
  std::optional<JournalWriter> journal;
  if (migrate_contents) {
    send(context.progress, "preparing", 0, 0);
    auto plan = MV_TRY(plan_move(previous, next));
    std::vector<std::string> names;
    if (plan)
      for (const auto& entry : *plan) names.push_back(entry.source.filename().native());
    // The journal names the new folder by its resolved path: a start that
    // finishes the move follows no link that may lead elsewhere by then.
    journal.emplace(journal_file,
                    WorkspaceMoveJournal{result.previousPath, path_text(canonical_next), journal_entries_of(names), 0,
                                         std::string(kMoveStepRename), folder_id(canonical_next)});
    // An old folder that is gone has nothing to move and sends no "moving".
    if (plan) {
      moved = MV_TRY(move_entries(*plan, previous, context, *journal));
    }
    if (auto noted = journal->at(moved.size(), kMoveStepProjects); !noted) {
      rollback_or_warn(moved, context.rename, &*journal);
      return fail(std::move(noted.error()));
    }
    if (context.migrate_project_paths) {
      auto updated = context.migrate_project_paths(result.previousPath, new_path);
      if (!updated) {
        rollback_or_warn(moved, context.rename, &*journal);
        return fail(std::move(updated.error()));
      }
      result.updatedProjects = *updated;
    }
  }

  auto saved = context.settings.update([&](AppSettings& settings) { settings.workspaceDir = new_path; });
  if (!saved) {
    if (migrate_contents) {
      bool rows_back = true;
      if (context.migrate_project_paths) {
        if (auto back = context.migrate_project_paths(new_path, result.previousPath); !back) {
          logger(kSettingsLogTarget)->warn("回滚项目路径失败: {}", back.error().display());
          rows_back = false;
        }
      }
      // Rows left at the new folder keep the journal: the next start then
      // finishes the move instead.
      rollback_or_warn(moved, context.rename, rows_back && journal ? &*journal : nullptr);
    }
    return fail(std::move(saved.error()));
  }

  result.movedEntries = moved.size();
  if (migrate_contents) {
    std::uint64_t all = 0;
    for (const auto& entry : moved) all = saturating_add(all, entry.count);
    send(context.progress, "completed", all, all);
  }
  if (journal) journal->close();
  return result;
}

void report_move_progress(const MoveProgress& progress, const std::optional<fs::path>& current) {
  if (!progress.sink) return;
  std::optional<std::string> entry;
  if (current) entry = relative_text(*current, progress.root);
  progress.sink(WorkspaceDirMigrationProgress{"moving", progress.completed, progress.total, std::move(entry)});
}

Status move_entry_by_copy(const fs::path& source, const fs::path& target, MoveProgress* progress,
                          const std::function<Status()>& before_removal) {
  auto copied = copy_tree_for_migration(source, target, progress);
  if (copied && before_removal) copied = before_removal();
  // The copy stays even when the source cannot be removed: it may be the
  // only complete one left.
  if (copied) return remove_tree_for_migration(source);

  auto leftover = path_exists(target);
  Status cleaned = leftover ? (*leftover ? remove_tree_for_migration(target) : Status{}) : fail(leftover.error());
  if (!cleaned) {
    logger(kSettingsLogTarget)
        ->warn("清理未完成的工作目录复制目标失败: {}，错误: {}", path_text(target), cleaned.error().display());
  }
  return copied;
}

Status copy_tree_for_migration(const fs::path& source, const fs::path& target, MoveProgress* progress) {
  base::CopyTreeOptions options;
  // The target is new: something already there is a failure, not something
  // to overwrite.
  options.overwrite = false;
  options.include = [](const fs::path& entry) { return !entry.filename().native().starts_with("._"); };
  options.copied = [progress](const fs::path& entry) { tick(progress, entry); };
  return base::copy_tree(source, target, options);
}

Result<std::uint64_t> count_tree_entries(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(io_at(path, errno));
  if (!S_ISDIR(st.st_mode)) return std::uint64_t{1};
  auto names = MV_TRY(list_names(path));
  std::uint64_t count = 1;
  for (const auto& name : names) {
    if (name.starts_with("._")) continue;
    auto child = count_tree_entries(path / name);
    if (!child) return child;
    count = saturating_add(count, *child);
  }
  return count;
}

Status remove_tree_for_migration(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(io_at(path, errno));
  if (S_ISDIR(st.st_mode)) {
    if (auto removed = base::remove_tree(path); !removed) {
      return fail(AppError::io(path.string(), removed.error().source));
    }
    return {};
  }
  if (::unlink(path.c_str()) != 0) return fail(io_at(path, errno));
  return {};
}

Result<bool> path_exists(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return fail(io_at(path, errno));
}

bool is_dot_underscore_name(const fs::path& path) {
  const auto parts = components(path);
  if (parts.empty() || parts.back() == "/") return false;
  return parts.back().starts_with("._");
}

Status rollback_moved_entries(const std::vector<MovedEntry>& moved, const RenameFn& rename) {
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
    auto there = MV_TRY(path_exists(it->target));
    if (!there) continue;
    auto taken = MV_TRY(path_exists(it->source));
    if (taken)
      return fail(AppError::invalid_input(base::with_cause(kWorkspaceRollbackBlockedText, path_text(it->source))));
    if (const int err = rename(it->target, it->source); err != 0) {
      warn_rename_fallback(it->target, it->source, err);
      if (auto back = move_entry_by_copy(it->target, it->source, nullptr); !back) return back;
    }
  }
  return {};
}

MigrationProgressSink emit_workspace_migration_progress(std::function<void(std::string_view, const Json&)> emit) {
  return [emit = std::move(emit)](const WorkspaceDirMigrationProgress& progress) {
    if (emit) emit(kWorkspaceMigrationProgressEvent, records::to_json(progress));
  };
}

}  // namespace mirevak::app

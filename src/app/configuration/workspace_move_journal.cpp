#include "app/configuration/workspace_move_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "app/configuration/workspace_dir.h"
#include "app/diagnostics/logging.h"
#include "base/base64.h"
#include "base/file_lock.h"
#include "base/fs.h"

namespace mirevak::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJournalName = "workspace_move.json";

struct Entry {
  fs::path source, target;
};

std::vector<Entry> entries_of(const WorkspaceMoveJournal& journal, const std::vector<std::string>& names) {
  std::vector<Entry> entries;
  entries.reserve(names.size());
  for (const auto& name : names)
    entries.push_back({fs::path(journal.previousPath) / name, fs::path(journal.nextPath) / name});
  return entries;
}

// Moves one entry as the move itself does: a rename, else a copy and a
// removal.
Status move_one(const fs::path& from, const fs::path& to, const WorkspaceMoveContext& context) {
  if (context.rename(from, to) == 0) return {};
  return move_entry_by_copy(from, to, nullptr);
}

// The entry the process was working on when it ended holds a partial copy
// or a partially removed source; the complete side is kept.
Status settle_current_entry(const WorkspaceMoveJournal& journal, const std::vector<Entry>& entries) {
  if (journal.current >= entries.size()) return {};
  const Entry& entry = entries[journal.current];
  if (!MV_TRY(path_exists(entry.source)) || !MV_TRY(path_exists(entry.target))) return {};
  if (journal.step == kMoveStepCopy) return remove_tree_for_migration(entry.target);
  if (journal.step == kMoveStepRemove) return remove_tree_for_migration(entry.source);
  return {};
}

// Moves what is still in the old folder; a name found in both is refused.
Status move_rest_forward(const std::vector<Entry>& entries, const WorkspaceMoveContext& context) {
  for (const Entry& entry : entries) {
    const bool there = MV_TRY(path_exists(entry.target));
    if (!MV_TRY(path_exists(entry.source))) continue;
    if (there) return fail(io_error_at(entry.target.string(), EEXIST));
    MV_TRY(move_one(entry.source, entry.target, context));
  }
  return {};
}

// Puts back what reached the new folder, last first.
Status move_back(const std::vector<Entry>& entries, const WorkspaceMoveContext& context) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!MV_TRY(path_exists(it->target)) || MV_TRY(path_exists(it->source))) continue;
    MV_TRY(move_one(it->target, it->source, context));
  }
  return {};
}

// The rows and the settings follow the folders. Both steps can be done
// again: rows already moved are no longer under the old folder.
Status point_at_new_folder(const WorkspaceMoveJournal& journal, const WorkspaceMoveContext& context) {
  if (context.migrate_project_paths) MV_TRY(context.migrate_project_paths(journal.previousPath, journal.nextPath));
  return context.settings.update([&](records::AppSettings& settings) { settings.workspaceDir = journal.nextPath; });
}

// Everything back at the old folder: files, rows and the setting.
Status put_back(const WorkspaceMoveJournal& journal, const std::vector<Entry>& entries,
                const WorkspaceMoveContext& context) {
  MV_TRY(move_back(entries, context));
  if (context.migrate_project_paths) MV_TRY(context.migrate_project_paths(journal.nextPath, journal.previousPath));
  return context.settings.update([&](records::AppSettings& settings) {
    if (settings.workspaceDir == journal.nextPath) settings.workspaceDir = journal.previousPath;
  });
}

// A folder as a move names it: absolute, without "." or ".." (which a join
// and a removal would resolve to somewhere else).
bool plain_absolute(const std::string& text) {
  const fs::path path(text);
  if (text.empty() || !path.is_absolute()) return false;
  for (const auto& part : path)
    if (part == "." || part == "..") return false;
  return true;
}

// Whether a folder on the path (the last included) is a link. A move
// names its new folder by a path without any, so that where its steps land
// is the folder that was checked, not where a link leads by then.
bool has_link_component(const fs::path& path) {
  fs::path prefix;
  for (const auto& part : path) {
    prefix /= part;
    struct stat st {};
    if (::lstat(prefix.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

// The identities of the resolved folder of `path` and of each one above it.
std::vector<std::string> identities_up(const fs::path& path) {
  std::error_code ec;
  fs::path at = fs::weakly_canonical(path, ec);
  if (ec) at = path.lexically_normal();
  std::vector<std::string> ids;
  while (true) {
    if (auto id = folder_id(at)) ids.push_back(std::move(*id));
    if (!at.has_relative_path()) break;
    at = at.parent_path();
  }
  return ids;
}

bool known_step(std::string_view step) {
  return step == kMoveStepRename || step == kMoveStepCopy || step == kMoveStepRemove || step == kMoveStepProjects;
}

// What is wrong with a journal that this program would not have written for
// the settings as they are; nothing when it would have. The move writes the
// folder the settings name as the old one and only saves the new one after
// its last step, so the settings name the old folder, or the new one with
// the last step reached.
std::optional<std::string> journal_fault(const WorkspaceMoveJournal& journal, const records::AppSettings& settings) {
  if (!plain_absolute(journal.previousPath)) return "the old folder is not an absolute path";
  if (!plain_absolute(journal.nextPath)) return "the new folder is not an absolute path";
  const fs::path previous(journal.previousPath), next(journal.nextPath);
  if (has_link_component(next)) return "the new folder's path goes through a link";
  if (folders_nested(previous, next)) return "the folders lie in one another";
  if (!journal.nextFolderId || folder_id(next) != journal.nextFolderId)
    return "the new folder is not the one the move wrote into";
  if (!known_step(journal.step)) return "unknown step";
  const auto names = journal_entry_names(journal);
  if (!names) return names.error().display();
  const std::uint64_t count = names->size();
  if (journal.step == kMoveStepProjects ? journal.current != count : journal.current >= count)
    return "the step is out of order";
  const std::string current = path_text(default_workspace_dir(settings));
  if (current == journal.previousPath) return std::nullopt;
  // The move saves the new folder as it was given, which may differ from
  // the journal's resolved path.
  const bool names_next = current == journal.nextPath || folder_id(current) == journal.nextFolderId;
  if (names_next && journal.step == kMoveStepProjects) return std::nullopt;
  return "the settings name neither folder of the move";
}

Status finish(const WorkspaceMoveJournal& journal, const WorkspaceMoveContext& context) {
  const std::vector<Entry> entries = entries_of(journal, MV_TRY(journal_entry_names(journal)));
  // Whatever the step, what is still in the old folder moves on: a
  // rollback that failed half-way leaves entries there too.
  MV_TRY(settle_current_entry(journal, entries));
  if (auto forward = move_rest_forward(entries, context); !forward) {
    logger(kSettingsLogTarget)
        ->warn("Interrupted workspace move cannot be finished, putting it back: {}", forward.error().display());
    return put_back(journal, entries, context);
  }
  return point_at_new_folder(journal, context);
}

}  // namespace

std::optional<std::string> folder_id(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool folders_nested(const fs::path& a, const fs::path& b) {
  const auto contains = [](const fs::path& outer, const fs::path& inner) {
    const auto id = folder_id(outer);
    if (!id) return false;
    const auto ids = identities_up(inner);
    return std::find(ids.begin(), ids.end(), *id) != ids.end();
  };
  return contains(a, b) || contains(b, a);
}

fs::path workspace_move_journal_path(const WorkspaceMoveContext& context) {
  if (!context.journal.empty()) return context.journal;
  return context.settings.file().parent_path() / kJournalName;
}

Status write_workspace_move_journal(const fs::path& file, const WorkspaceMoveJournal& journal) {
  return base::atomic_write(file, records::to_pretty(journal), {.mode = 0600, .create_parents = true});
}

Result<std::optional<WorkspaceMoveJournal>> read_workspace_move_journal(const fs::path& file) {
  if (::access(file.c_str(), F_OK) != 0 && errno == ENOENT) return std::optional<WorkspaceMoveJournal>();
  const std::string text = MV_TRY(base::read_state_file(file));
  auto parsed = records::from_text<WorkspaceMoveJournal>(text);
  if (!parsed) return fail(json_error_at(file.string(), parsed.error().text()));
  return std::optional<WorkspaceMoveJournal>(std::move(*parsed));
}

Result<std::vector<std::string>> journal_entry_names(const WorkspaceMoveJournal& journal) {
  std::vector<std::string> names;
  for (const auto& encoded : journal.entries) {
    auto name = base::decode_base64(encoded);
    if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..")
      return fail(AppError::io("workspace_move.json", "invalid entry name"));
    names.push_back(std::move(*name));
  }
  return names;
}

std::vector<std::string> journal_entries_of(const std::vector<std::string>& names) {
  std::vector<std::string> encoded;
  encoded.reserve(names.size());
  for (const auto& name : names) encoded.push_back(base::encode_base64(name));
  return encoded;
}

Status finish_interrupted_workspace_move(const WorkspaceMoveContext& context) {
  const fs::path file = workspace_move_journal_path(context);
  // A move still running in another process holds the lock; it is waited
  // for, and then there is nothing left to finish.
  const base::FileLock lock = MV_TRY(base::FileLock::take(file));
  const auto journal = MV_TRY(read_workspace_move_journal(file));
  if (!journal) return {};
  // A journal the program did not write as it stands would move, delete or
  // point the settings at folders that were never part of a move.
  if (auto fault = journal_fault(*journal, context.settings.load())) {
    logger(kSettingsLogTarget)->warn("Workspace move journal {} left as it is: {}", path_text(file), *fault);
    return {};
  }
  logger(kSettingsLogTarget)
      ->warn("Finishing the workspace move from {} to {} that was cut off", journal->previousPath, journal->nextPath);
  MV_TRY(finish(*journal, context));
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return fail(io_error_at(file.string(), errno));
  return {};
}

}  // namespace mirevak::app

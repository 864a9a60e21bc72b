#pragma once
// The journal of a workspace move, kept beside the settings file while the
// move runs. A move touches three places that cannot change together: the
// folders, the project rows and the settings. A process killed half-way
// would leave settings naming the old folder and projects pointing at
// folders that are gone; the journal says how far the move came, and the
// next start finishes it (or, when it cannot, puts everything back) before
// anything reads the projects.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/record.h"

namespace mirevak::app {

struct WorkspaceMoveContext;

// Where the move stands.
inline constexpr std::string_view kMoveStepRename = "rename";      // entry `current` is being renamed
inline constexpr std::string_view kMoveStepCopy = "copy";          // ...being copied (its target is partial)
inline constexpr std::string_view kMoveStepRemove = "remove";      // ...copied; its source is being removed
inline constexpr std::string_view kMoveStepProjects = "projects";  // every entry moved; rows and settings next

struct WorkspaceMoveJournal {
  std::string previousPath;  // the old folder, as the project rows name it
  std::string nextPath;      // the new folder, as given
  // The top-level names in the order they move, Base64 (a name need not be
  // UTF-8).
  std::vector<std::string> entries;
  std::uint64_t current = 0;
  std::string step;
  // "<device>:<inode>" of the new folder once the move made or found it: a
  // journal names the folder the move wrote into, not one at that path now.
  std::optional<std::string> nextFolderId;
};

// "<device>:<inode>" of a folder (a link followed); none when it cannot be
// read or is not a folder.
std::optional<std::string> folder_id(const std::filesystem::path& folder);

// Whether one folder lies in the other or both are one, judged by identity:
// the "<device>:<inode>" of each folder on the resolved path of one, up to
// the root, against the other's, so that no spelling, link or second mount
// of a folder hides it. A path not there yet is judged by the part that is.
bool folders_nested(const std::filesystem::path& a, const std::filesystem::path& b);

// The journal file of a move: the context's, else "workspace_move.json"
// beside the settings file.
std::filesystem::path workspace_move_journal_path(const WorkspaceMoveContext& context);

// Writes the journal atomically (0600); reads it (none when there is none).
Status write_workspace_move_journal(const std::filesystem::path& file, const WorkspaceMoveJournal& journal);
Result<std::optional<WorkspaceMoveJournal>> read_workspace_move_journal(const std::filesystem::path& file);

// The names of the journal's entries, decoded.
Result<std::vector<std::string>> journal_entry_names(const WorkspaceMoveJournal& journal);
std::vector<std::string> journal_entries_of(const std::vector<std::string>& names);

// Run at start-up: a move cut off by the end of the process (a kill, a
// power cut) is finished, or put back when it cannot be, and the journal
// removed. A move that another running process holds is left to it.
Status finish_interrupted_workspace_move(const WorkspaceMoveContext& context);

}  // namespace mirevak::app

namespace mirevak::records {

template <>
struct RecordInfo<app::WorkspaceMoveJournal> {
  static constexpr std::string_view name = "WorkspaceMoveJournal";
  static constexpr auto fields = std::tuple{
      required("previousPath", &app::WorkspaceMoveJournal::previousPath),
      required("nextPath", &app::WorkspaceMoveJournal::nextPath),
      required("entries", &app::WorkspaceMoveJournal::entries),
      required("current", &app::WorkspaceMoveJournal::current),
      required("step", &app::WorkspaceMoveJournal::step),
      optional("nextFolderId", &app::WorkspaceMoveJournal::nextFolderId),
  };
};

}  // namespace mirevak::records

#pragma once
// Files below a root folder (a project) reached through descriptors. A
// checked join resolves the folders on the way once; opening the result by
// path again would resolve every name a second time, and a folder swapped
// for a link in between (by the agent working in the project, say) would
// carry the read or the write outside. Here each folder on the way is
// opened with O_NOFOLLOW | O_DIRECTORY relative to the one before, and the
// final name is opened, created or renamed relative to its open folder, so
// no name is looked up twice.
//
// Links inside the root keep working: a link on the way (and, where asked,
// at the final name) is resolved, must lead inside the root, and the place
// it leads to is then walked from the root again by descriptors; a link
// swapped in meanwhile is met by that walk, never followed unchecked.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fs.h"
#include "base/refusals.h"
#include "base/unique_fd.h"

namespace mirevak::base {

struct WalkOptions {
  // A link at the final name is followed when it leads inside the root
  // (readers, editors of an existing file); otherwise the final name is
  // taken as it stands (writers replace a link, never write through it).
  bool follow_final_link = false;
  // Missing folders on the way are made with `folder_mode` (umask applied).
  bool create_folders = false;
  mode_t folder_mode = 0777;
};

// A place below the root: its folder, open, and the final name in it.
struct PlaceWithin {
  UniqueFd folder;
  std::string name;            // empty when the text names the root itself
  std::filesystem::path path;  // the place as walked (canonical root, folders, name)
};

// Walks to the place `text` names below `root` (the text as checked_join
// reads it: ".." and drive designators refused as outside, NUL refused).
// A folder on the way that is missing is an Io error (ENOENT) unless
// `create_folders`; one that leads outside is the containment refusal.
Result<PlaceWithin> open_place_within(const std::filesystem::path& root, std::string_view text,
                                      const WalkOptions& options = {});

// The folder `text` names, open for reading, and its path as walked; links
// are followed only inside the root, missing folders made on request.
struct FolderWithin {
  UniqueFd fd;
  std::filesystem::path path;
};
Result<FolderWithin> open_folder_within(const std::filesystem::path& root, std::string_view text,
                                        const WalkOptions& options = {});

// Opens the entry of `place` with `flags` (O_NOFOLLOW and O_CLOEXEC added);
// the errno on failure.
tl::expected<UniqueFd, int> open_at_place(const PlaceWithin& place, int flags, mode_t mode = 0);

// An existing file below the root opened for reading without blocking (a
// FIFO opens at once), a link at its name followed only inside the root.
// Nothing when it is missing.
struct FileWithin {
  UniqueFd fd;
  std::filesystem::path path;
};
Result<std::optional<FileWithin>> open_file_within(const std::filesystem::path& root, std::string_view text);

// The most a project document (the JSON and Markdown files the program
// keeps in a project) may hold.
inline constexpr std::size_t kProjectDocumentLimit = std::size_t{32} << 20;

// A project document read as start-up files are read (read_state_file):
// reached by open_file_within, only a regular file, at most `limit` bytes.
// Nothing when it is missing.
Result<std::optional<std::string>> read_document_within(const std::filesystem::path& root, std::string_view text,
                                                        std::size_t limit = kProjectDocumentLimit);

// Replaces the file at `text` below the root atomically with `bytes` and
// exactly `mode` (atomic_write_at in its open folder). A link at the name is
// followed only inside the root with `follow_final_link`, else replaced.
Status write_file_within(const std::filesystem::path& root, std::string_view text, std::string_view bytes, mode_t mode,
                         bool follow_final_link = true);

// A file's version as a reader saw it: its byte count and the SHA-256 of its
// bytes. A writer that hands it back replaces the file only while the file
// still holds those bytes; a modification time alone would miss a second
// write within the file system's clock tick.
std::string content_version(std::string_view bytes);

// The refusals of the guarded writes, told apart by the page, which then
// shows the file as it is now.
AppError file_exists_error();
AppError file_changed_error();
// Another program keeps the file open for writing (a writer in place).
AppError file_busy_error();
// A folder on the way kept being exchanged (with a link, say) while walked.
AppError folder_changed_error();
// A folder to be made where a file (or anything but a folder) has its name;
// `folder` is its path inside the root (kFolderBlockedText).
AppError folder_blocked_error(std::string_view folder);
bool is_folder_blocked(const AppError& error);

// What a write may find at its name.
struct WriteGuard {
  enum class When { Always, IfAbsent, IfUnchanged };
  When when = When::Always;
  std::string version;  // IfUnchanged: the content_version the writer read
};

// Writes `bytes` at `place` atomically with exactly `mode`. IfAbsent fails
// with file_exists_error when anything has the name (a link included);
// IfUnchanged with file_changed_error when the file there no longer has
// `guard.version` (or is gone), also when it changes while it is judged
// (replace_if_unchanged.h), and file_busy_error while another program keeps
// it open for writing. With `owner` the file gets that owner and group
// where the program may, and set-user-id and set-group-id only with both
// (AtomicPlacement::owner).
Status write_at_place(const PlaceWithin& place, std::string_view bytes, mode_t mode, const WriteGuard& guard,
                      const std::optional<FileOwner>& owner = std::nullopt);

// Writes the file at `text` below the root (missing folders made) only when
// nothing stands at its name yet, a link included; answers whether it wrote.
Result<bool> write_file_if_absent_within(const std::filesystem::path& root, std::string_view text,
                                         std::string_view bytes, mode_t mode);

// The folder `text` names, made with its missing folders (each with
// `mode`, umask applied) by mkdirat in the folder before it, so a link put
// in place meanwhile never makes a folder elsewhere.
Result<FolderWithin> make_folder_within(const std::filesystem::path& root, std::string_view text, mode_t mode = 0777);

// The names in the open folder (not "." or ".."), in listing order. The
// descriptor stays the caller's; Io errors name `shown`.
Result<std::vector<std::string>> folder_entry_names(int folder_fd, const std::filesystem::path& shown);

// What stands at the place `text` names, as lstat sees it (a link is a
// link); nothing when it or a folder on the way is missing.
Result<std::optional<struct stat>> entry_status_within(const std::filesystem::path& root, std::string_view text);

// Moves the entry at `from` to `to` (both below the root, links at either
// name taken as they stand), never replacing what is at `to`: false when
// something has that name. The folder of `to` must exist.
Result<bool> move_within(const std::filesystem::path& root, std::string_view from, std::string_view to);

// Removes the folder at `text` when it is empty (a link there is left);
// false when it is not empty or not there.
Result<bool> remove_empty_folder_within(const std::filesystem::path& root, std::string_view text);

// Creates file `name` in the open folder with `bytes` whole or not at all,
// never replacing anything (a link included): false when the name is
// taken. `shown` names the file in errors.
Result<bool> create_new_file_at(int folder_fd, const std::string& name, const std::filesystem::path& shown,
                                std::string_view bytes, mode_t mode);

// The file `name` of the open folder read as project documents are: opened
// without blocking and without following a link at its name, a regular
// file of at most `limit` bytes only. Io errors name `shown`.
Result<std::string> read_file_at(int folder_fd, const std::string& name, const std::filesystem::path& shown,
                                 std::size_t limit);

}  // namespace mirevak::base

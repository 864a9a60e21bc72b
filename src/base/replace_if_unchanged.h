#pragma once
// Replacing a file only while it still holds the bytes its writer read,
// with no moment in which another program's change can be written over.
//
// A check of the old file followed by a rename over it leaves a window
// between the two (as long as reading and hashing the file takes) in which
// a change made by another program is lost. Here the new file is exchanged
// in (renameat2 RENAME_EXCHANGE): the old file comes out under the
// temporary name, is judged there, and is exchanged back when it is not
// the version asked for, so that a change made at any moment before the
// exchange stays. A read lease on the old file keeps writers that open it
// in place out while it is judged: one that already has it open for writing
// is waited for (and the write refused as busy when it does not finish),
// one that opens it meanwhile is held until the old file is back or gone,
// and then writes into the file at the name.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace mirevak::base {

// Whether the open file is a regular file holding exactly the bytes of
// `version` (content_version), read from its start whatever its offset;
// errors name `shown`.
Result<bool> holds_version(int fd, std::string_view version, const std::filesystem::path& shown);

// Why the file about to be replaced could not be opened for reading: gone
// (or a link) is a change, a lease another program holds is busy (the open
// never waits on it), anything else an IO error naming `shown`.
AppError replaced_file_open_error(int errno_value, const std::filesystem::path& shown);

// Puts `temp` (a new file of the open folder `folder_fd`) at `name` only
// while the file there holds `version` (content_version): file_changed_error
// when it does not, is gone or is not a regular file, file_busy_error when
// another program keeps it open for writing. On failure `temp` holds the
// new file or an entry that the name no longer needs (AtomicPlacement
// removes it); on success nothing is left at `temp`. Errors name `shown`.
Status replace_if_unchanged(int folder_fd, const std::string& temp, const std::string& name,
                            const std::filesystem::path& shown, std::string_view version);

}  // namespace mirevak::base

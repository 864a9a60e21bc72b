#pragma once
// The one way into a project folder: every path the program writes or
// reads below a project (page commands, workflow set-ups, supplement tasks,
// caches) is joined here. Joining by text alone is not enough, since a
// linked ".mirevak" or layout folder would carry writes to wherever the
// link points; so the folders on the way are resolved on the disk and must
// stay inside the project, and a link at the final name is never followed
// by a writer.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/refusals.h"

namespace mirevak::base {

// The containment refusal: InvalidInput kOutsideProjectText.
AppError outside_project_error();

// Whether a path text holds a NUL byte, at which the system would cut it.
bool has_nul(std::string_view text);

// Trimmed (Unicode White_Space), "\" read as "/", empty and "." segments
// dropped; ".." stays.
std::string normalize_relative_path(std::string_view text);

// The segments of the normalised text; a ".." segment or a drive
// designator is refused as outside, a NUL byte with kNulInPathText.
Result<std::vector<std::string>> segments_within(std::string_view text);

// The checked join. The canonical root joined with the normalised text,
// where every folder on the way that exists is resolved (links followed)
// and must lie within the root; the first missing folder and what follows
// it are kept as named. The final name itself is never resolved, so a link
// there is replaced by a writer (atomic_write, O_NOFOLLOW), never written
// through. The root must exist.
Result<std::filesystem::path> checked_join(const std::filesystem::path& root, std::string_view text);

// The checked join for reading: as checked_join, and when an entry exists
// at the final name, its canonical form, which must lie within the root
// (a link there is followed only into the project). A missing entry is
// answered as named, so that the caller can tell it is missing.
Result<std::filesystem::path> checked_join_for_reading(const std::filesystem::path& root, std::string_view text);

// The canonical form of existing `path`, which must lie within the
// canonical `root` once every link is followed.
Result<std::filesystem::path> ensure_within(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace mirevak::base

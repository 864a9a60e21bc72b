#pragma once
// File-system steps that must be done carefully everywhere: atomic
// replacement, deleting and copying trees without following links.
// Failures are Io errors naming the path that failed.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace mirevak::base {

struct AtomicWriteOptions {
  mode_t mode = 0600;           // exact mode of the new file (umask not applied)
  bool create_parents = false;  // create missing parent folders, each with mode 0700
};

// Replaces `path` with `bytes` so that a reader sees either the old content
// or the new, never a part: a temporary file in the same folder is written,
// flushed to disk and renamed over the target, then the folder is flushed.
// If `path` is a symbolic link, the link itself is replaced.
Status atomic_write(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteOptions& options = {});

// Creates each missing folder of `dir` with mode 0700 exactly (the umask not
// applied); existing folders are left as they are. A failure names `dir`.
Status create_private_dirs(const std::filesystem::path& dir);

// The whole content of a file.
Result<std::string> read_file(const std::filesystem::path& path);

// Deletes a file, a symbolic link or a folder with everything in it. Links
// are removed, never followed, also when they point at folders. A missing
// path is not an error.
Status remove_tree(const std::filesystem::path& path);

// Copies a file, a symbolic link or a folder tree to `dst`. Links are
// recreated as links with the same target; files keep their permission bits
// and replace existing files; missing folders of `dst` are created. Stops at
// the first failure; what was copied before it stays.
Status copy_tree(const std::filesystem::path& src, const std::filesystem::path& dst);

}  // namespace mirevak::base

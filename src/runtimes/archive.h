#pragma once
// Unpacking a downloaded runtime package into a staging folder, finding the
// package's top folder, and copying a tree.
//
// Nothing unpacked may land outside the target: entries with absolute
// paths or ".." above their start are refused (skipped in ZIP archives, an
// error in tar archives), no entry is written through a symbolic link, and
// a symbolic link is kept only while it resolves inside the tree. Execute
// bits are kept (the executables must stay runnable); other permission
// bits, owners and times are not applied.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace mirevak::runtimes {

namespace fs = std::filesystem;

// By the url's exact ending: ".zip" as ZIP, ".tar.gz" or ".tgz" as
// gzip-compressed tar; anything else is refused.
Status extract_runtime_archive(std::string_view bytes, std::string_view url, const fs::path& target);
Status extract_runtime_zip(std::string_view bytes, const fs::path& target);
Status extract_runtime_tar_gz(std::string_view bytes, const fs::path& target);
// The same for an archive in a file, read piece by piece.
Status extract_runtime_archive_file(const fs::path& file, std::string_view url, const fs::path& target);
Status extract_runtime_zip_file(const fs::path& file, const fs::path& target);

// Whether a listed entry counts: "__MACOSX", ".DS_Store" and names of at
// least two characters starting with "._" do not.
bool keep_unpacked_entry(const fs::path& entry);

// The single top folder of an unpacked package (ignored entries aside).
std::optional<fs::path> runtime_package_root(const fs::path& dir);

// Copies the tree below `source` into `destination`. Links are recreated as
// links, never followed, and kept only while they resolve inside the copy.
Status copy_runtime_tree(const fs::path& source, const fs::path& destination);

// Removes every symbolic link below `root` that is absolute or resolves
// outside `root`, or that cannot be resolved at all (a loop).
void drop_escaping_links(const fs::path& root);

}  // namespace mirevak::runtimes

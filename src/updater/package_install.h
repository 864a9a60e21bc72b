#pragma once
// Installing a downloaded package: on this platform the package is the new
// executable itself. It is downloaded into a private folder beside the
// installed executable (same file system), checked, and moved over the old
// file with one rename, so the file at the installed path is always a
// whole version: the old one until the rename, the new one after it. The
// running process keeps its own copy of the old file until it restarts.

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace mirevak::updater {

namespace fs = std::filesystem;

// The executable this process runs, resolved once on the first call (call
// it early: after an update has replaced the file, the path still names
// the installed program, which is what a restart must start).
const fs::path& running_executable();

// Whether bytes begin like an x86-64 Linux executable (64-bit little-endian
// ELF for the AMD64 machine).
bool is_x86_64_elf(std::string_view header);

// A folder of our own beside the target, holding the download. Removed with
// everything in it when this object ends, installed or not.
class StagedPackage {
 public:
  static Result<StagedPackage> beside(const fs::path& target);
  StagedPackage(StagedPackage&& other) noexcept;
  StagedPackage& operator=(StagedPackage&&) = delete;
  ~StagedPackage();

  // Where the download goes (created by the caller, mode 0600).
  const fs::path& file() const { return file_; }

  // Checks the format, gives the file the target's permission bits, flushes
  // it and renames it over the target. On failure the target is untouched.
  Status install_over(const fs::path& target);

 private:
  StagedPackage(fs::path dir, fs::path file) : dir_(std::move(dir)), file_(std::move(file)) {}
  fs::path dir_;
  fs::path file_;
};

}  // namespace mirevak::updater

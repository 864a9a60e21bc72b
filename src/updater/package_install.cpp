/*
 * Replaces an installed executable with a downloaded one by way of a temporary folder next to it.
 * The caller stages the package, writes the download to its file path and then asks for the
 * install, which checks, prepares and renames that file. The folder sits in the target's own
 * directory because a rename cannot cross file systems.
 */
#include "updater/package_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/fs.h"
#include "base/unique_fd.h"
#include "updater/updater_refusals.h"

namespace mirevak::updater {

namespace {

AppError install_error() { return AppError::message(std::string(kInstallFailedText)); }

bool fsync_path(const fs::path& path, int flags) {
  base::UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
  return (fd.get() >= 0) && ::fsync(fd.get()) == 0;
}

}  // namespace

const fs::path& running_executable() {
  // Linux adds " (deleted)" to this link's text once the file has been replaced, so the first
  // answer is kept.
  static const fs::path path = [] {
    std::error_code ec;
    auto resolved = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path("/proc/self/exe") : resolved;
  }();
  return path;
}

bool is_x86_64_elf(std::string_view header) {
  constexpr unsigned char kElfClass64 = 2, kLittleEndian = 1, kMachineX86_64 = 62;
  // 20 bytes are needed to reach the machine field at offsets 18 and 19. The literal is split
  // because "\x7fE" would read the E as another hex digit.
  if (header.size() < 20 || header.substr(0, 4) !=
                                "\x7f"
                                "ELF")
    return false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(header[i]); };
  return byte(4) == kElfClass64 && byte(5) == kLittleEndian && byte(18) == kMachineX86_64 && byte(19) == 0;
}

Result<StagedPackage> StagedPackage::beside(const fs::path& target) {
  // mkdtemp overwrites the six X's in place, so afterwards the string holds the real folder name.
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return fail(AppError::message(std::string(kTempDirFailedText)));
  fs::path dir(pattern);
  return StagedPackage(dir, dir / target.filename());
}

StagedPackage::StagedPackage(StagedPackage&& other) noexcept
    : dir_(std::move(other.dir_)), file_(std::move(other.file_)) {
  // A moved-from path has no promised value; clearing it keeps the old object from removing the
  // folder its successor owns.
  other.dir_.clear();
}

StagedPackage::~StagedPackage() {
  if (!dir_.empty()) (void)base::remove_tree(dir_);
}

Status StagedPackage::install_over(const fs::path& target) {
  base::UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!(fd.get() >= 0)) return fail(install_error());
  char header[20] = {};
  // A file shorter than 20 bytes gives a shorter view, which the header check refuses.
  const auto read = ::pread(fd.get(), header, sizeof header, 0);
  if (read < 0 || !is_x86_64_elf(std::string_view(header, static_cast<std::size_t>(read))))
    return fail(AppError::message(std::string(kInvalidBinaryText)));

  struct stat installed {};
  // A target that cannot be examined, such as one not yet there, gives mode 0755.
  const mode_t mode = ::stat(target.c_str(), &installed) == 0 ? (installed.st_mode & 07777) : 0755;
  // The content is flushed before the rename; otherwise a power cut could leave the new name on
  // incomplete data.
  if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) return fail(install_error());
  if (::rename(file_.c_str(), target.c_str()) != 0) return fail(install_error());
  // The rename is what makes the new version stand after a power cut.
  (void)fsync_path(target.parent_path(), O_RDONLY | O_DIRECTORY);
  return {};
}

}  // namespace mirevak::updater

#include "platform/gtk/asset_file.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace mirevak::platform {

namespace {

// Where an open descriptor really points.
std::optional<std::string> canonical_path_of(int fd) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec) return std::nullopt;
  return target.string();
}

}  // namespace

std::variant<OpenedAsset, AssetRefusal> open_asset(const std::string& path, const AssetScope& scope) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return AssetRefusal::Missing;
  auto canonical = canonical_path_of(fd);
  struct stat st {};
  if (!canonical || !scope || !scope(*canonical) || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return AssetRefusal::Forbidden;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return OpenedAsset{fd, std::move(*canonical), static_cast<std::uint64_t>(st.st_size)};
}

std::string mime_type_for(const std::string& path) {
  gboolean uncertain = FALSE;
  g_autofree char* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
  g_autofree char* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  return mime ? mime : "application/octet-stream";
}

}  // namespace mirevak::platform

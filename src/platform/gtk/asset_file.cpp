/*
 * Opens the file first and judges it afterwards, so the scope, the type check and the size apply
 * to what was opened, and a refusal closes the descriptor again.
 */
#include "platform/gtk/asset_file.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "base/fs.h"

namespace mirevak::platform {

std::variant<OpenedAsset, AssetRefusal> open_asset(const std::string& path, const AssetScope& scope) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return AssetRefusal::Missing;
  auto canonical = base::path_of_open_file(fd, path);
  struct stat st {};
  // An unset scope refuses every file. The open also succeeds on folders, which only S_ISREG turns
  // away.
  if (!canonical || !scope || !scope(*canonical) || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return AssetRefusal::Forbidden;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return OpenedAsset{fd, canonical->string(), static_cast<std::uint64_t>(st.st_size)};
}

std::string mime_type_for(const std::string& path) {
  gboolean uncertain = FALSE;
  // With no data passed, the guess rests on the name alone.
  g_autofree char* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
  g_autofree char* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  return mime ? mime : "application/octet-stream";
}

}  // namespace mirevak::platform

#include "projects/utf8_file.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include "base/text.h"

namespace mirevak::projects {

namespace {

constexpr std::size_t kChunk = 65'536;

// How many bytes at the end of `bytes` begin a sequence that more bytes
// may complete: a lead byte followed by fewer trail bytes than it needs.
std::size_t open_tail(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a trail byte: look further back
    const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back ? back : 0;
  }
  return 0;
}

}  // namespace

Result<bool> is_utf8_file(int fd, const std::filesystem::path& file) {
  std::array<char, kChunk> chunk{};
  std::string pending;  // a sequence the previous chunk cut, at most 3 bytes
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(io_error_at(file.string(), errno));
    if (got == 0) return pending.empty();
    at += got;
    pending.append(chunk.data(), static_cast<std::size_t>(got));
    const std::size_t whole = pending.size() - open_tail(pending);
    if (!base::is_valid_utf8(std::string_view(pending).substr(0, whole))) return false;
    pending.erase(0, whole);
  }
}

}  // namespace mirevak::projects

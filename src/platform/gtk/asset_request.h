#pragma once
// Reading an `asset` request: which local file it names and which bytes of it.
// The page addresses a file as "asset://localhost/<percent-encoded absolute path>".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirevak::platform {

// The absolute path an asset URL names; none when the URL is not one (other
// host, undecodable escapes, an encoded NUL). Both "/%2Fhome%2Fa.png" and
// "/home/a.png" name "/home/a.png". The host "media" asks for the file's
// address for media elements instead of its bytes.
std::optional<std::string> asset_path_from_url(std::string_view url, std::string_view host_name = "localhost");

struct ByteSpan {
  enum class Kind { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

// The bytes a Range header asks for in a file of `size` bytes. A header that
// is absent, malformed or asks for several ranges gets the whole file; a part
// is at most `max_length` bytes long (the reader asks again for the rest).
ByteSpan byte_span_for(std::optional<std::string_view> range_header, std::uint64_t size, std::uint64_t max_length);

// "bytes <first>-<last>/<size>" for a part, "bytes */<size>" when unsatisfiable.
std::string content_range(const ByteSpan& span, std::uint64_t size);

}  // namespace mirevak::platform

#include "base/path_containment.h"

#include <optional>
#include <system_error>

#include "base/checked_join.h"

namespace mirevak::base {

namespace fs = std::filesystem;

Result<fs::path> canonical_path(const fs::path& path) {
  // The system would resolve only the text before a NUL byte.
  if (has_nul(path.native())) return fail(AppError::invalid_input(std::string(kNulInPathText)));
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  if (ec) return fail(io_error_at(path.string(), ec));
  return resolved;
}

std::optional<fs::path> path_below(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r) {
    // A trailing separator ends the root with an empty component, which
    // matches nothing of the path.
    if (r->empty()) continue;
    if (p == path.end() || *r != *p) return std::nullopt;
    ++p;
  }
  fs::path rest;
  for (; p != path.end(); ++p) {
    if (!p->empty()) rest /= *p;
  }
  return rest;
}

bool is_within(const fs::path& root, const fs::path& path) { return path_below(root, path).has_value(); }

}  // namespace mirevak::base

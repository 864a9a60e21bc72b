/*
 * Turns a relative path text into a path below a root folder, refusing texts and folder links that
 * lead out of it. The text is first cleaned and split without touching the disk; then the folders
 * before the final name are looked up in order, and a link among them is replaced by its canonical
 * target. The root is made canonical first, because the containment test compares canonical paths.
 */
#include "base/checked_join.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "base/path_containment.h"
#include "base/text.h"

namespace mirevak::base {

namespace fs = std::filesystem;

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "C:", "d:escape": a drive designator on Windows, refused everywhere so
// that a project behaves the same on every system.
bool is_drive_segment(std::string_view segment) {
  return segment.size() >= 2 && is_ascii_letter(segment[0]) && segment[1] == ':';
}

}  // namespace

Result<std::vector<std::string>> segments_within(std::string_view text) {
  // Checked before the text is split, as the c_str() calls further on would end at the NUL and
  // look up a shorter path.
  if (has_nul(text)) return fail(AppError::invalid_input(std::string(kNulInPathText)));
  const std::string normalized = normalize_relative_path(text);
  std::vector<std::string> segments;
  std::string_view rest = normalized;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    // Refused even where it would stay inside: "a/../b" fails rather than becoming "b", since
    // after a link ".." is not the folder named before it.
    if (segment == ".." || is_drive_segment(segment)) return fail(outside_project_error());
    segments.emplace_back(segment);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return segments;
}

namespace {

// checked_join below a root that is already canonical.
Result<fs::path> join_below_canonical(const fs::path& root, std::string_view text) {
  const std::vector<std::string> segments = MV_TRY(segments_within(text));
  fs::path current = root;
  std::size_t i = 0;
  // Stops one short of the end, so the final name is appended without a lookup. An empty text has
  // no segments and answers the root.
  for (; i + 1 < segments.size(); ++i) {
    const fs::path next = current / segments[i];
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) break;
      return fail(io_error_at(next.string(), errno));
    }
    if (!S_ISLNK(st.st_mode)) {
      current = next;
      continue;
    }
    // Going on from the canonical target keeps current free of links, so the next lstat judges one
    // new segment only.
    current = MV_TRY(ensure_within(root, next));
  }
  // Missing folders (and the final name) are kept as named.
  for (; i < segments.size(); ++i) current /= segments[i];
  return current;
}

}  // namespace

AppError outside_project_error() { return AppError::invalid_input(std::string(kOutsideProjectText)); }

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string normalize_relative_path(std::string_view text) {
  std::string_view trimmed = trim_unicode(text);
  std::string out;
  out.reserve(trimmed.size());
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    std::string_view segment = trimmed.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      if (!out.empty()) out += '/';
      out += segment;
    }
    start = end + 1;
  };
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] == '/' || trimmed[i] == '\\') flush(i);
  }
  // The last segment has no separator after it. "a\b//./c/" comes out as "a/b/c".
  flush(trimmed.size());
  return out;
}

Result<fs::path> checked_join(const fs::path& root, std::string_view text) {
  const fs::path canonical_root = MV_TRY(canonical_path(root));
  return join_below_canonical(canonical_root, text);
}

Result<fs::path> checked_join_for_reading(const fs::path& root, std::string_view text) {
  const fs::path canonical_root = MV_TRY(canonical_path(root));
  const fs::path joined = MV_TRY(join_below_canonical(canonical_root, text));
  struct stat st {};
  // The folders before the final name are already resolved, so only a link there needs following.
  if (::lstat(joined.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return joined;
  return ensure_within(canonical_root, joined);
}

Result<fs::path> ensure_within(const fs::path& root, const fs::path& path) {
  fs::path canonical = MV_TRY(canonical_path(path));
  if (!is_within(root, canonical)) return fail(outside_project_error());
  return canonical;
}

}  // namespace mirevak::base

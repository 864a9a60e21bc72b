/*
 * Decides whether a path is in scope: it passes if it equals an allowed file, lies inside an
 * allowed folder or matches a glob pattern. Files and folders are stored resolved, and the path
 * asked about is compared as text, so the caller must resolve it first. set_patterns stores what
 * it is given, so $CONFIG and $HOME have to be expanded by resolve_scope_patterns before that. One
 * mutex guards the three lists.
 */
#include "app/assets/asset_scope.h"

#include <fnmatch.h>

#include <algorithm>

#include "base/path_containment.h"
#include "platform/user_folders.h"

namespace mirevak::app {

namespace fs = std::filesystem;

namespace {

// The names are views into the path's text, which must outlive them. Empty names are dropped:
// "/a//b/" gives "a" and "b".
std::vector<std::string_view> split_names(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return names;
}

bool names_match(const std::vector<std::string_view>& pattern, std::size_t p, const std::vector<std::string_view>& path,
                 std::size_t i) {
  if (p == pattern.size()) return i == path.size();
  if (pattern[p] == "**") {
    for (std::size_t skip = i; skip <= path.size(); ++skip) {
      if (names_match(pattern, p + 1, path, skip)) return true;
    }
    return false;
  }
  if (i == path.size()) return false;
  const std::string one_pattern(pattern[p]);
  const std::string one_name(path[i]);
  // Matching a single name at a time keeps "*" from crossing a slash. With flags 0 a backslash
  // escapes, which escape_glob relies on.
  if (::fnmatch(one_pattern.c_str(), one_name.c_str(), 0) != 0) return false;
  return names_match(pattern, p + 1, path, i + 1);
}

std::string escape_glob(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string canonical_text(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  // If resolving fails, symlinks stay unresolved and only the text is normalised.
  return (ec ? path.lexically_normal() : resolved).string();
}

// Strictly inside: an allowed folder lets its content be read, not itself.
bool is_inside(const std::string& path, const std::string& dir) { return path != dir && base::is_within(dir, path); }

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view path) {
  // split_names drops the leading slash, so without this check "a/b" would match "/a/b".
  if (pattern.empty() || pattern[0] != '/' || path.empty() || path[0] != '/') return false;
  return names_match(split_names(pattern), 0, split_names(path), 0);
}

std::vector<std::string> resolve_scope_patterns(const std::vector<std::string>& patterns) {
  const auto home = platform::user_home_dir();
  const auto config = platform::user_config_dir();
  std::vector<std::string> out;
  for (const auto& pattern : patterns) {
    auto expand = [&](std::string_view variable, const std::optional<fs::path>& value) -> std::optional<std::string> {
      if (!pattern.starts_with(variable)) return std::nullopt;
      // An empty string means the variable was recognised but has no folder, and the pattern is
      // dropped below; nullopt would keep it as literal text.
      if (!value) return std::string();
      return escape_glob(canonical_text(*value)) + pattern.substr(variable.size());
    };
    std::optional<std::string> resolved = expand("$CONFIG", config);
    if (!resolved) resolved = expand("$HOME", home);
    if (!resolved) resolved = pattern;
    if (!resolved->empty()) out.push_back(std::move(*resolved));
  }
  return out;
}

void AssetScopeRegistry::set_patterns(std::vector<std::string> patterns) {
  std::lock_guard lock(mutex_);
  patterns_ = std::move(patterns);
}

void AssetScopeRegistry::allow_file(const fs::path& path) {
  // Resolved before locking, so the mutex is not held during file system access.
  std::string canonical = canonical_text(path);
  std::lock_guard lock(mutex_);
  if (std::find(files_.begin(), files_.end(), canonical) == files_.end()) files_.push_back(std::move(canonical));
}

void AssetScopeRegistry::allow_directory(const fs::path& path) {
  std::string canonical = canonical_text(path);
  std::lock_guard lock(mutex_);
  if (std::find(directories_.begin(), directories_.end(), canonical) == directories_.end()) {
    directories_.push_back(std::move(canonical));
  }
}

bool AssetScopeRegistry::allows(const std::string& canonical_path) const {
  std::lock_guard lock(mutex_);
  if (std::find(files_.begin(), files_.end(), canonical_path) != files_.end()) return true;
  for (const auto& dir : directories_) {
    if (is_inside(canonical_path, dir)) return true;
  }
  return std::any_of(patterns_.begin(), patterns_.end(),
                     [&](const std::string& pattern) { return glob_matches(pattern, canonical_path); });
}

AssetScopeRegistry& asset_scope() {
  static AssetScopeRegistry scope;
  return scope;
}

}  // namespace mirevak::app

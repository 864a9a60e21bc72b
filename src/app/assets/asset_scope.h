#pragma once
// Which local files the page may load through the `asset` scheme: the glob
// patterns of the application context, plus the folders and single files
// that commands add while the application runs (a project shown, a file
// attached). Paths are compared after canonicalisation, so a symbolic link
// cannot lead out of an allowed folder.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mirevak::app {

// Whether `path` (absolute, "/"-separated) matches a glob pattern in which
// "**" is any number of folders, "*" and "?" stay inside one name, and a
// backslash escapes the next character.
bool glob_matches(std::string_view pattern, std::string_view path);

// The context's patterns with "$CONFIG" (the user's configuration folder)
// and "$HOME" put in, their values escaped and canonical; a pattern whose
// folder cannot be found is left out.
std::vector<std::string> resolve_scope_patterns(const std::vector<std::string>& patterns);

class AssetScopeRegistry {
 public:
  AssetScopeRegistry() = default;
  explicit AssetScopeRegistry(std::vector<std::string> patterns) : patterns_(std::move(patterns)) {}

  void set_patterns(std::vector<std::string> patterns);
  // Both take any path and store its canonical form (the nearest existing
  // parent resolved when the path does not exist yet).
  void allow_file(const std::filesystem::path& path);
  void allow_directory(const std::filesystem::path& path);

  // Whether the page may read the file at this canonical path.
  bool allows(const std::string& canonical_path) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> patterns_;
  std::vector<std::string> files_;
  std::vector<std::string> directories_;
};

// The process-wide scope that the desktop host consults.
AssetScopeRegistry& asset_scope();

}  // namespace mirevak::app

/*
 * Builds the paths where runtimes are kept or looked for, without running any program. The folder
 * names made here are used both to create version folders and to find them again from a version
 * record. The two list builders return candidates in order of preference, and push_unique keeps
 * the first of equal paths, so an earlier source keeps its rank.
 */
#include "runtimes/layout.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "base/text.h"
#include "platform/user_folders.h"
#include "runtimes/version_file.h"

namespace mirevak::runtimes {

fs::path install_dir(const fs::path& tools_dir, RuntimeKind kind) { return tools_dir / traits(kind).dir_name; }
fs::path node_install_dir(const fs::path& tools_dir) { return install_dir(tools_dir, RuntimeKind::Node); }
fs::path codex_install_dir(const fs::path& tools_dir) { return install_dir(tools_dir, RuntimeKind::Codex); }
fs::path ffmpeg_install_dir(const fs::path& tools_dir) { return install_dir(tools_dir, RuntimeKind::Ffmpeg); }

// Path separators are replaced too, so the result is a single path component: "linux x64/é"
// becomes "linux_x64__".
std::string sanitize_path_part(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Every character outside the kept ASCII set, however many bytes it
  // takes, becomes one '_'.
  base::for_each_code_point(text, [&](const base::CodePoint& cp) {
    char32_t c = cp.value;
    bool keep = cp.valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '.' || c == '_');
    out += keep ? static_cast<char>(c) : '_';
  });
  if (out.empty()) return "unknown";
  return out;
}

std::string runtime_dir_name(std::string_view platform, std::string_view version) {
  return sanitize_path_part(platform) + "-" + sanitize_path_part(version);
}

// Compares text only, resolving neither links nor "." components. A trailing separator yields an
// empty last component, which is skipped, so "/a/b/" equals "/a/b".
bool same_path(const fs::path& a, const fs::path& b) {
  auto ia = a.begin(), ib = b.begin();
  auto skip_empty = [](fs::path::iterator& it, const fs::path& p) {
    while (it != p.end() && it->empty()) ++it;
  };
  for (;;) {
    skip_empty(ia, a);
    skip_empty(ib, b);
    // Equal only if both paths end together; "/a" against "/a/b" stops here with false.
    if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
    if (*ia != *ib) return false;
    ++ia;
    ++ib;
  }
}

namespace {

void push_unique(std::vector<fs::path>& list, fs::path candidate) {
  for (const auto& existing : list) {
    if (same_path(existing, candidate)) return;
  }
  list.push_back(std::move(candidate));
}

}  // namespace

std::vector<fs::path> resolve_runtime_path(const fs::path& install_dir) {
  std::vector<fs::path> candidates;
  if (auto file = read_runtime_version_file(install_dir)) {
    if (file->install_dir) push_unique(candidates, install_dir / *file->install_dir);
    push_unique(candidates, install_dir / runtime_dir_name(file->platform, file->platform_version));
  }
  push_unique(candidates, install_dir);

  std::vector<fs::path> subdirs;
  std::error_code ec;
  fs::directory_iterator it(install_dir, ec);
  // A missing or unreadable install folder sets ec, the loop does not run, and the candidates
  // gathered so far are still returned.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    // Follows links, so a linked version folder is a candidate although pruning ignores it.
    if (it->is_directory(type_ec)) subdirs.push_back(it->path());
  }
  std::sort(subdirs.begin(), subdirs.end());
  // The order is by bytes, not by version: "linux_x64-9.0.0" is tried before "linux_x64-22.12.0".
  for (auto d = subdirs.rbegin(); d != subdirs.rend(); ++d) push_unique(candidates, *d);
  return candidates;
}

std::vector<fs::path> runtime_search_dirs() {
  std::vector<fs::path> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (true) {
      std::size_t colon = rest.find(':');
      // With no colon left, substr takes the whole rest, so the last entry is handled before the
      // loop ends.
      std::string_view entry = rest.substr(0, colon);
      if (!entry.empty()) push_unique(dirs, fs::path(entry));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (auto home = platform::user_home_dir()) {
    push_unique(dirs, *home / ".codex" / "bin");
    push_unique(dirs, *home / ".local" / "bin");
  }
  for (const char* fixed : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/opt/local/bin"}) {
    push_unique(dirs, fs::path(fixed));
  }
  return dirs;
}

}  // namespace mirevak::runtimes

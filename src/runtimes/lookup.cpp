/*
 * Finds runtimes by running them: a folder counts only if its programs answer. probe_bin_dir tests
 * one folder, and the searches apply it to the subfolders of a root, the roots of an install
 * folder, or the search path, stopping at the first hit. The selected_ functions prefer the
 * downloaded copy and fall back to the search path. find_installed_runtime is stricter, also
 * requiring a version record that matches the wanted platform and version.
 */
#include "runtimes/lookup.h"

#include "runtimes/layout.h"
#include "runtimes/probe.h"

namespace mirevak::runtimes {

namespace {

std::optional<fs::path> dir_of(std::optional<ProbedDir> found) {
  if (!found) return std::nullopt;
  return std::move(found->dir);
}

}  // namespace

// Companion programs must run too: ffprobe for FFmpeg, npm and npx for Node. The version is parsed
// from the answer afterwards, so a folder can be found with no version; callers must check it.
std::optional<ProbedDir> probe_bin_dir(RuntimeKind kind, const fs::path& dir) {
  std::optional<std::string> answer;
  switch (kind) {
    case RuntimeKind::Ffmpeg:
      answer = probe_runtime_version(dir / "ffmpeg", "-version");
      if (!answer || !runtime_command_succeeds(dir / "ffprobe", "-version")) return std::nullopt;
      break;
    case RuntimeKind::Codex:
      answer = probe_runtime_version(dir / "codex", "--version", search_path_dirs(dir));
      if (!answer) return std::nullopt;
      break;
    case RuntimeKind::Node:
      answer = probe_runtime_version(dir / "node", "--version");
      if (!answer || !shim_command_succeeds(dir / "npm", dir) || !shim_command_succeeds(dir / "npx", dir)) {
        return std::nullopt;
      }
      break;
  }
  return ProbedDir{dir, parse_version_token(*answer)};
}

// Lists the folders to search when Codex runs, the bin folder first. "/t/codex/standalone/bin"
// adds "/t/codex/standalone" and "/t/codex"; a folder not called "bin", such as "/t/codex", adds
// only "/t/codex/bin".
std::vector<fs::path> search_path_dirs(const fs::path& bin_dir) {
  std::vector<fs::path> dirs{bin_dir};
  // A trailing separator leaves the path without a file name; parent_path strips it, so "x/bin/"
  // is still recognised as "bin".
  fs::path dir = bin_dir.has_filename() ? bin_dir : bin_dir.parent_path();
  if (dir.filename() != "bin") {
    dirs.push_back(bin_dir / "bin");
    return dirs;
  }
  fs::path parent = dir.parent_path();
  // Stops for a bare relative "bin", which has no parent.
  if (parent.empty() || parent == dir) return dirs;
  dirs.push_back(parent);
  if (parent.filename() == "standalone") {
    fs::path grandparent = parent.parent_path();
    if (!grandparent.empty() && grandparent != parent) dirs.push_back(grandparent);
  }
  return dirs;
}

// Probes the file again with the caller's path folders, so the result is a program that answered
// with those folders, not just a path that exists.
std::optional<fs::path> codex_executable_in_dir(const fs::path& dir, const std::vector<fs::path>& path_dirs) {
  fs::path file = dir / "codex";
  if (probe_runtime_version(file, "--version", path_dirs)) return file;
  return std::nullopt;
}

std::optional<std::string> probe_codex_runtime_version(const fs::path& bin_dir) {
  auto found = probe_bin_dir(RuntimeKind::Codex, bin_dir);
  if (!found) return std::nullopt;
  return std::move(found->version);
}

// Tries the root itself, then its "bin", then for Codex "standalone/bin", which covers packages
// with different layouts.
std::optional<ProbedDir> find_probed_bin_dir(RuntimeKind kind, const fs::path& root) {
  std::vector<fs::path> candidates{root, root / "bin"};
  if (kind == RuntimeKind::Codex) candidates.push_back(root / "standalone" / "bin");
  for (auto& candidate : candidates) {
    if (auto found = probe_bin_dir(kind, candidate)) return found;
  }
  return std::nullopt;
}

std::optional<fs::path> find_bin_dir(RuntimeKind kind, const fs::path& root) {
  return dir_of(find_probed_bin_dir(kind, root));
}

// Roots come in the order of resolve_runtime_path, so the folder the version file names wins. If
// it no longer runs, another version in the install folder is returned instead.
std::optional<ProbedDir> resolve_probed_bin_dir(RuntimeKind kind, const fs::path& install_dir) {
  for (const auto& root : resolve_runtime_path(install_dir)) {
    if (auto found = find_probed_bin_dir(kind, root)) return found;
  }
  return std::nullopt;
}

std::optional<fs::path> resolve_bin_dir(RuntimeKind kind, const fs::path& install_dir) {
  return dir_of(resolve_probed_bin_dir(kind, install_dir));
}

std::optional<fs::path> resolve_node_bin_dir(const fs::path& tools_dir) {
  return resolve_bin_dir(RuntimeKind::Node, node_install_dir(tools_dir));
}
std::optional<fs::path> resolve_codex_bin_dir(const fs::path& tools_dir) {
  return resolve_bin_dir(RuntimeKind::Codex, codex_install_dir(tools_dir));
}
std::optional<fs::path> resolve_ffmpeg_bin_dir(const fs::path& tools_dir) {
  return resolve_bin_dir(RuntimeKind::Ffmpeg, ffmpeg_install_dir(tools_dir));
}

std::optional<fs::path> resolve_codex_executable(const fs::path& tools_dir) {
  auto bin = resolve_codex_bin_dir(tools_dir);
  if (!bin) return std::nullopt;
  return codex_executable_in_dir(*bin, search_path_dirs(*bin));
}

// A folder with an incomplete set is passed over: if the first has ffmpeg but no working ffprobe,
// the search goes on to the next.
std::optional<ProbedDir> find_probed_on_search_path(RuntimeKind kind) {
  for (const auto& dir : runtime_search_dirs()) {
    if (auto found = probe_bin_dir(kind, dir)) return found;
  }
  return std::nullopt;
}

std::optional<fs::path> find_on_search_path(RuntimeKind kind) { return dir_of(find_probed_on_search_path(kind)); }

// The search path is probed only when the install folder has nothing usable, so a working
// downloaded copy wins even over a newer system one.
std::optional<ProbedDir> selected_probed_bin_dir(RuntimeKind kind, const fs::path& tools_dir) {
  if (auto downloaded = resolve_probed_bin_dir(kind, install_dir(tools_dir, kind))) return downloaded;
  return find_probed_on_search_path(kind);
}

std::optional<fs::path> selected_bin_dir(RuntimeKind kind, const fs::path& tools_dir) {
  return dir_of(selected_probed_bin_dir(kind, tools_dir));
}

std::optional<fs::path> selected_node_bin_dir(const fs::path& tools_dir) {
  return selected_bin_dir(RuntimeKind::Node, tools_dir);
}
std::optional<fs::path> selected_ffmpeg_bin_dir(const fs::path& tools_dir) {
  return selected_bin_dir(RuntimeKind::Ffmpeg, tools_dir);
}

// Unlike resolve_codex_executable, this also accepts a Codex found on the search path.
std::optional<fs::path> selected_codex_executable(const fs::path& tools_dir) {
  auto bin = selected_bin_dir(RuntimeKind::Codex, tools_dir);
  if (!bin) return std::nullopt;
  return codex_executable_in_dir(*bin, search_path_dirs(*bin));
}

// The candidate's own record takes precedence. The install folder's record counts only if its
// installDir names this very candidate; otherwise one version's record would vouch for a sibling
// folder.
std::optional<RuntimeVersionFile> matching_version_record(const fs::path& install_dir, const fs::path& candidate,
                                                          const std::string& platform, const std::string& version) {
  auto record = read_runtime_version_file(candidate);
  if (!record) {
    auto parent = read_runtime_version_file(install_dir);
    if (!parent || !parent->install_dir || !same_path(install_dir / *parent->install_dir, candidate)) {
      return std::nullopt;
    }
    record = std::move(parent);
  }
  // Both are compared as exact text; the leeway of a minimum version applies only to what the
  // program answers, in find_installed_runtime.
  if (record->platform != platform || record->platform_version != version) return std::nullopt;
  return record;
}

// Checks the record before probing, so folders of other versions are skipped without starting
// their programs. Returns the candidate root, not its bin folder, because callers store it as
// installDir and keep it when pruning.
std::optional<fs::path> find_installed_runtime(RuntimeKind kind, const fs::path& install_dir,
                                               const std::string& platform, const std::string& version) {
  for (const auto& candidate : resolve_runtime_path(install_dir)) {
    auto record = matching_version_record(install_dir, candidate, platform, version);
    if (!record) continue;
    auto bin = find_probed_bin_dir(kind, candidate);
    if (!bin) continue;
    // For FFmpeg the matching record and a successful probe are enough; the version it reports is
    // not compared.
    if (kind == RuntimeKind::Ffmpeg) return candidate;
    if (!bin->version) continue;
    // Without a recorded minimum the wanted version is the minimum. For 22.12.0, a program
    // answering 22.11.0 is rejected, but a recorded minimum of 22.0.0 lets it pass.
    const std::string& minimum = record->min_platform_version ? *record->min_platform_version : version;
    if (!version_at_least(*bin->version, minimum)) continue;
    return candidate;
  }
  return std::nullopt;
}

}  // namespace mirevak::runtimes

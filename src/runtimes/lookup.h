#pragma once
// Finding usable runtimes. A folder counts only when its executables answer
// their version switch (Node: node, npm and npx; Codex: codex; FFmpeg:
// ffmpeg and ffprobe). Every call looks at the folders again and so sees
// installs and removals made in the meantime; an executable that is still
// the same file is not run again (probe.h). The first probes of a file
// block while they run.
//
// Downloaded runtimes live in the install folders under "tools"; system
// runtimes are found in the folders of runtime_search_dirs(). The
// selected_* lookups are what the application runs: the downloaded copy
// first, else a system one.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtimes/runtime_kind.h"
#include "runtimes/version_file.h"

namespace mirevak::runtimes {

namespace fs = std::filesystem;

// ---- usability of one bin folder -------------------------------------------
// A usable bin folder with the version its runtime answered while it was
// tested (nothing when that answer names no version): the test's own
// answer serves as the version, so nothing runs twice.
struct ProbedDir {
  fs::path dir;
  std::optional<std::string> version;
};
std::optional<ProbedDir> probe_bin_dir(RuntimeKind kind, const fs::path& dir);

// ---- Codex -------------------------------------------------------------------
// The folders put first on PATH whenever a Codex of `bin_dir` runs: the
// folder itself, then bin_dir/"bin" when its last component is not "bin";
// when it is, its parent and, when that parent is "standalone", the parent's
// parent.
std::vector<fs::path> search_path_dirs(const fs::path& bin_dir);
// dir/"codex" when it answers "--version" with those folders first on PATH.
std::optional<fs::path> codex_executable_in_dir(const fs::path& dir, const std::vector<fs::path>& path_dirs);
std::optional<std::string> probe_codex_runtime_version(const fs::path& bin_dir);

// ---- bin folders of a runtime root ------------------------------------------
// The first usable of root (and root/"bin", and for Codex root/"standalone"/"bin").
std::optional<ProbedDir> find_probed_bin_dir(RuntimeKind kind, const fs::path& root);
std::optional<fs::path> find_bin_dir(RuntimeKind kind, const fs::path& root);
// The first candidate root of the install folder (resolve_runtime_path) that
// has a usable bin folder, as that bin folder.
std::optional<ProbedDir> resolve_probed_bin_dir(RuntimeKind kind, const fs::path& install_dir);
std::optional<fs::path> resolve_bin_dir(RuntimeKind kind, const fs::path& install_dir);

// ---- downloaded runtimes ------------------------------------------------------
std::optional<fs::path> resolve_node_bin_dir(const fs::path& tools_dir);
std::optional<fs::path> resolve_codex_bin_dir(const fs::path& tools_dir);
std::optional<fs::path> resolve_ffmpeg_bin_dir(const fs::path& tools_dir);
// The downloaded Codex executable only.
std::optional<fs::path> resolve_codex_executable(const fs::path& tools_dir);

// ---- system runtimes ----------------------------------------------------------
// The first folder of runtime_search_dirs() that is usable (no "bin" added).
std::optional<ProbedDir> find_probed_on_search_path(RuntimeKind kind);
std::optional<fs::path> find_on_search_path(RuntimeKind kind);

// ---- what the application runs --------------------------------------------------
// The downloaded runtime, else the first one on the search path.
std::optional<ProbedDir> selected_probed_bin_dir(RuntimeKind kind, const fs::path& tools_dir);
std::optional<fs::path> selected_bin_dir(RuntimeKind kind, const fs::path& tools_dir);
std::optional<fs::path> selected_node_bin_dir(const fs::path& tools_dir);
std::optional<fs::path> selected_ffmpeg_bin_dir(const fs::path& tools_dir);
std::optional<fs::path> selected_codex_executable(const fs::path& tools_dir);

// ---- installed-version checks ------------------------------------------------------
// The version record that describes `candidate` (its own file, else the
// install folder's when its installDir names the candidate), when it is of
// the wanted platform and version exactly.
std::optional<RuntimeVersionFile> matching_version_record(const fs::path& install_dir, const fs::path& candidate,
                                                          const std::string& platform, const std::string& version);
// The first candidate root with a matching record and a usable bin folder
// whose probed version reaches the recorded minimum (FFmpeg: not probed).
std::optional<fs::path> find_installed_runtime(RuntimeKind kind, const fs::path& install_dir,
                                               const std::string& platform, const std::string& version);

}  // namespace mirevak::runtimes

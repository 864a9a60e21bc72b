#pragma once
// Running a runtime's executable to learn whether it works and which version
// it reports, and reading and comparing version texts. Probes block their
// caller while the child runs; a child that does not answer within the
// probe time limit is killed with its process group and counts as no answer.
//
// A process runs each probe once per file: an answer is kept for the
// executable, its argument and the PATH given to it, and holds while the
// file keeps its device, inode, size and times. A replaced or changed file
// is probed again, and so is one that refused (a launcher's interpreter may
// be installed meanwhile), could not be started or timed out.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirevak::runtimes {

namespace fs = std::filesystem;

inline constexpr std::chrono::seconds kProbeTimeout{10};

// Runs `executable arg`. With extra directories, the child's PATH is those
// directories, in order, followed by this process's PATH. Answers the
// trimmed standard output, or the trimmed standard error when the output is
// blank; nothing when the file is not executable, cannot start, exits with
// a code other than 0 or overstays the time limit. Thread-safe.
std::optional<std::string> probe_runtime_version(const fs::path& executable, std::string_view arg,
                                                 const std::vector<fs::path>& extra_path_dirs = {});

bool runtime_command_succeeds(const fs::path& executable, std::string_view arg);
// A launcher script that needs its own directory (its interpreter beside
// it) first on PATH.
bool shim_command_succeeds(const fs::path& file, const fs::path& directory);

// probe_runtime_version without extra directories, then parse_version_token.
std::optional<std::string> probe_executable_version(const fs::path& executable, std::string_view arg);
std::optional<std::string> probe_node_version(const fs::path& bin_dir);
std::optional<std::string> probe_ffmpeg_version(const fs::path& bin_dir);

// The first token shaped like a version ("v22.12.0" -> "22.12.0"): tokens
// are cut at every character other than ASCII letters, digits, '_', '-' and
// '.'; leading 'v's are dropped; the first two '.'-separated parts must be
// digits only (empty counts).
std::optional<std::string> parse_version_token(std::string_view text);

using VersionTriple = std::array<std::uint64_t, 3>;
// Major, minor and patch; a part that is not a plain decimal number that
// fits in 64 bits, or that is missing, counts as 0.
VersionTriple parse_version_triple(std::string_view text);
bool version_at_least(std::string_view a, std::string_view b);

}  // namespace mirevak::runtimes

#pragma once
// Semantic versions ("1.3.4", "2.0.0-rc.1+build.5") and their precedence:
// build metadata is ignored, a pre-release ranks below its release.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirevak::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::string build;

  // Precedence only: two versions that differ in build metadata are equal.
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }
};

// Strict reading: three numbers without leading zeros, then optional
// pre-release and build parts of [0-9A-Za-z-] identifiers. None otherwise.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace mirevak::updater

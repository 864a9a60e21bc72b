#pragma once
// The release manifest at the update endpoint: the offered version, its
// notes and date, and per target ("linux-x86_64") the package's address and
// minisign signature (or one address and signature for every target).

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "updater/semver.h"

namespace mirevak::updater {

inline constexpr std::string_view kUpdateTarget = "linux-x86_64";

struct ReleaseManifest {
  std::string version_text;  // as written, without a leading "v"
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339, checked
  Json raw;                             // the manifest as received
};

struct ReleasePackage {
  std::string url;
  std::string signature;  // Base64 text of a minisign signature file
};

// Reads the manifest's version, notes and date; other keys are left alone.
Result<ReleaseManifest> parse_release_manifest(std::string_view text);

// The package of a target: platforms[target] when the manifest lists
// platforms, else the top-level url and signature.
Result<ReleasePackage> package_for_target(const Json& manifest, std::string_view target);

}  // namespace mirevak::updater

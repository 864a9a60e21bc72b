#pragma once
// The ".version.json" file of a runtime folder (which manifest version and
// platform it was installed from, its minimum version and, in an install
// folder, which versioned subfolder is active) and the manifest entry of
// this platform.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "records/runtime_manifest.h"
#include "runtimes/runtime_kind.h"

namespace mirevak::runtimes {

namespace fs = std::filesystem;

inline constexpr const char* kVersionFileName = ".version.json";

// The manifest's entry for this platform: all members trimmed; minVersion
// is the version itself when the manifest gives none (FFmpeg has none).
struct RuntimePlatformEntry {
  std::string platform;
  std::string version;
  std::string min_version;
  std::string url;

  bool operator==(const RuntimePlatformEntry&) const = default;
};

// None unless both version and url are non-blank.
std::optional<RuntimePlatformEntry> package_platform_entry(const records::PackageManifest& manifest);
std::optional<RuntimePlatformEntry> ffmpeg_platform_entry(const records::FfmpegManifest& manifest);

// What is read back of a version file; every text trimmed.
struct RuntimeVersionFile {
  std::string platform;                             // never empty
  std::string platform_version;                     // never empty
  std::optional<std::string> min_platform_version;  // never empty when set
  std::optional<std::string> install_dir;           // always a valid_install_dir_name

  bool operator==(const RuntimeVersionFile&) const = default;
};

// Never fails: a missing, unreadable or malformed file gives none.
std::optional<RuntimeVersionFile> read_runtime_version_file(const fs::path& directory);
// (platformVersion, minPlatformVersion) of the directory's version file.
std::optional<std::pair<std::string, std::optional<std::string>>> read_runtime_version_summary(
    const fs::path& directory);

// The text when it names exactly one relative path component other than
// "." and "..", without '/' or '\'.
std::optional<std::string> valid_install_dir_name(std::string_view text);

// Writes directory/".version.json" (the directory is not created).
Status write_runtime_version_file(const records::NodeManifest& manifest, const RuntimePlatformEntry& entry,
                                  const fs::path& directory, std::string_view install_dir);
Status write_runtime_version_file(const records::CodexManifest& manifest, const RuntimePlatformEntry& entry,
                                  const fs::path& directory, std::string_view install_dir);
Status write_runtime_version_file(const records::FfmpegManifest& manifest, const RuntimePlatformEntry& entry,
                                  const fs::path& directory, std::string_view install_dir);

}  // namespace mirevak::runtimes

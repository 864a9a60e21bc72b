#pragma once
// The runtime resource manifest: per runtime (FFmpeg, Codex, Node) the
// version and download address of each platform's package. Only read.
//
// Keys are snake_case and have no other spelling; every entry member is a
// text that may be missing (empty) but not null. An empty text is how the
// manifest says it has no value for a platform.

#include <optional>
#include <string>

#include "records/record.h"

namespace mirevak::records {

// The thirteen members shared by the Node and Codex entries.
struct PackageManifest {
  std::string version_mac;
  std::string min_version;
  std::string url_mac;
  std::string version_mac_intel;
  std::string url_mac_intel;
  std::string version_win;
  std::string url_win;
  std::string version_win_arm64;
  std::string url_win_arm64;
  std::string version_linux_arm64;
  std::string url_linux_arm64;
  std::string version_linux_x64;
  std::string url_linux_x64;

  bool operator==(const PackageManifest&) const = default;
};

struct NodeManifest : PackageManifest {};
struct CodexManifest : PackageManifest {};

// The FFmpeg entry. Besides the mac and win members it reads the linux_x64
// pair, the platform this build runs on; a manifest without them leaves
// them empty and the installer falls back to a system FFmpeg.
struct FfmpegManifest {
  std::string version_mac;
  std::string url_mac;
  std::string version_mac_intel;
  std::string url_mac_intel;
  std::string version_win;
  std::string url_win;
  std::string version_linux_x64;
  std::string url_linux_x64;

  bool operator==(const FfmpegManifest&) const = default;
};

// A missing or null entry: the manifest gives nothing for that runtime.
struct ManifestTools {
  std::optional<FfmpegManifest> ffmpeg;
  std::optional<CodexManifest> codex;
  std::optional<NodeManifest> node;

  bool operator==(const ManifestTools&) const = default;
};

struct ResourceManifest {
  std::optional<ManifestTools> tools;

  bool operator==(const ResourceManifest&) const = default;
};

namespace detail {
constexpr auto package_manifest_fields() {
  using P = PackageManifest;
  return std::tuple{
      defaulted("version_mac", &P::version_mac),
      defaulted("min_version", &P::min_version),
      defaulted("url_mac", &P::url_mac),
      defaulted("version_mac_intel", &P::version_mac_intel),
      defaulted("url_mac_intel", &P::url_mac_intel),
      defaulted("version_win", &P::version_win),
      defaulted("url_win", &P::url_win),
      defaulted("version_win_arm64", &P::version_win_arm64),
      defaulted("url_win_arm64", &P::url_win_arm64),
      defaulted("version_linux_arm64", &P::version_linux_arm64),
      defaulted("url_linux_arm64", &P::url_linux_arm64),
      defaulted("version_linux_x64", &P::version_linux_x64),
      defaulted("url_linux_x64", &P::url_linux_x64),
  };
}
}  // namespace detail

template <>
struct RecordInfo<NodeManifest> {
  static constexpr std::string_view name = "NodeManifest";
  static constexpr auto fields = detail::package_manifest_fields();
};

template <>
struct RecordInfo<CodexManifest> {
  static constexpr std::string_view name = "CodexManifest";
  static constexpr auto fields = detail::package_manifest_fields();
};

template <>
struct RecordInfo<FfmpegManifest> {
  static constexpr std::string_view name = "FfmpegManifest";
  static constexpr auto fields = std::tuple{
      defaulted("version_mac", &FfmpegManifest::version_mac),
      defaulted("url_mac", &FfmpegManifest::url_mac),
      defaulted("version_mac_intel", &FfmpegManifest::version_mac_intel),
      defaulted("url_mac_intel", &FfmpegManifest::url_mac_intel),
      defaulted("version_win", &FfmpegManifest::version_win),
      defaulted("url_win", &FfmpegManifest::url_win),
      defaulted("version_linux_x64", &FfmpegManifest::version_linux_x64),
      defaulted("url_linux_x64", &FfmpegManifest::url_linux_x64),
  };
};

template <>
struct RecordInfo<ManifestTools> {
  static constexpr std::string_view name = "ManifestTools";
  static constexpr auto fields = std::tuple{
      optional("ffmpeg", &ManifestTools::ffmpeg),
      optional("codex", &ManifestTools::codex),
      optional("node", &ManifestTools::node),
  };
};

template <>
struct RecordInfo<ResourceManifest> {
  static constexpr std::string_view name = "ResourceManifest";
  static constexpr auto fields = std::tuple{optional("tools", &ResourceManifest::tools)};
};

}  // namespace mirevak::records

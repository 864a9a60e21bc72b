#pragma once
// The three runtimes the application installs and what sets them apart:
// their names in texts, their folder under "tools" and the wording of their
// install messages.

#include <array>
#include <string_view>

namespace mirevak::runtimes {

enum class RuntimeKind { Ffmpeg, Codex, Node };

// In the order of the diagnostics and the start-up report.
inline constexpr std::array<RuntimeKind, 3> kAllRuntimes{RuntimeKind::Ffmpeg, RuntimeKind::Codex, RuntimeKind::Node};

// The platform key of this build: the manifest members "version_linux_x64"
// and "url_linux_x64", and the prefix of versioned folders.
inline constexpr std::string_view kPlatformKey = "linux_x64";
// How the start-up report names the platform.
inline constexpr std::string_view kPlatformDescription = "linux/x86_64";

struct RuntimeTraits {
  std::string_view name;        // "FFmpeg", "Codex", "Node"
  std::string_view label;       // downloads, swaps, pruning and version-file messages
  std::string_view dir_name;    // the install folder inside "tools"
  std::string_view staging;     // staging folders: ".{staging}-download-", "-extract-", "-install-"
  std::string_view executable;  // named in "package lacks" messages
};

constexpr RuntimeTraits traits(RuntimeKind kind) {
  switch (kind) {
    case RuntimeKind::Ffmpeg: return {"FFmpeg", "FFmpeg", "ffmpeg", "ffmpeg", "ffmpeg/ffprobe"};
    case RuntimeKind::Codex: return {"Codex", "Codex runtime", "codex", "codex", "codex"};
    case RuntimeKind::Node: break;
  }
  return {"Node", "Node runtime", "node", "node", "node"};
}

}  // namespace mirevak::runtimes

#pragma once
// The resource manifest on the object storage (which package of each
// runtime to install) and the download of one package into memory. Both
// block while the request runs: call them from the blocking pool.
//
// The manifest request has a connection limit of 10 s and a total limit of
// 30 s, so an unreachable storage cannot hold up the installs (and the
// agent turns that wait for them). Packages are fetched over HTTPS only
// (plain HTTP to the loopback interface for tests), with the certificate
// verified; when the manifest gives a package's SHA-256
// ("sha256_linux_x64" beside its address), the bytes must match it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"
#include "records/runtime_manifest.h"
#include "runtimes/runtime_kind.h"

namespace mirevak::runtimes {

inline constexpr const char* kManifestUrlVariable = "MIREVAK_RESOURCE_MANIFEST_URL";
inline constexpr const char* kDefaultManifestUrl = "https://assets.mirevak.cn/mirevak/version-vorn.json";
inline constexpr std::chrono::seconds kManifestConnectTimeout{10};
inline constexpr std::chrono::seconds kManifestTotalTimeout{30};
inline constexpr std::chrono::seconds kDownloadTimeout{1800};
// The largest manifest read, and the largest package written to disk.
inline constexpr std::size_t kManifestBodyLimit = std::size_t{1} << 20;
inline constexpr std::uint64_t kArchiveSizeLimit = std::uint64_t{1} << 30;

// MIREVAK_RESOURCE_MANIFEST_URL when set and not blank, else the fixed address.
std::string resource_manifest_url();

struct FetchedManifest {
  records::ResourceManifest manifest;
  // Lower-case hexadecimal SHA-256 of each runtime's package, when given.
  std::optional<std::string> ffmpeg_sha256, codex_sha256, node_sha256;

  const std::optional<std::string>& package_sha256(RuntimeKind kind) const;
};

// The manifest as read from its JSON text, or "解析资源清单失败: {reason}".
Result<FetchedManifest> parse_resource_manifest(std::string_view text);

// GETs the manifest: "拉取资源清单失败: {error}" or "拉取资源清单失败: HTTP
// {status}" on failure (the status is judged before the body), and
// "解析资源清单失败: {error}" for a body that cannot be read or parsed.
// Every start fetches it, so it is sent from a child running
// `request_program` (platform/http_child.h): a program that only checked
// its runtimes never loads the TLS stack. The program's exit ends it.
Result<FetchedManifest> fetch_resource_manifest(const std::string& url, const std::filesystem::path& request_program);

// GETs one package into `file` (created; it must not exist), piece by
// piece as it arrives, at most kArchiveSizeLimit bytes ("下载的 {label}
// 超过 1 GiB 上限" beyond). `expected_sha256`, when given, must match.
Status download_runtime_archive(const std::string& url, std::string_view label,
                                const std::optional<std::string>& expected_sha256, const std::filesystem::path& file,
                                const std::stop_token& stop = {});

}  // namespace mirevak::runtimes

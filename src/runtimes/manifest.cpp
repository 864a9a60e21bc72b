#include "runtimes/manifest.h"

#include <sodium.h>

#include <cstdlib>
#include <utility>

#include "base/http.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "records/record.h"
#include "runtimes/housekeeping.h"

namespace mirevak::runtimes {

namespace {

const json::Node* member(const json::Node& object, std::string_view key) {
  if (object.kind != json::Node::Kind::Object) return nullptr;
  for (const auto& m : object.members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// tools.{name}.sha256_linux_x64 as lower-case text, when it is a string.
std::optional<std::string> package_checksum(const json::Node& root, std::string_view name) {
  const json::Node* tools = member(root, "tools");
  const json::Node* entry = tools ? member(*tools, name) : nullptr;
  const json::Node* sum = entry ? member(*entry, "sha256_" + std::string(kPlatformKey)) : nullptr;
  if (!sum || sum->kind != json::Node::Kind::String) return std::nullopt;
  std::string text(base::trim_unicode(sum->string));
  if (text.empty()) return std::nullopt;
  return base::ascii_lowercase(text);
}

std::string sha256_hex(std::string_view bytes) {
  if (sodium_init() < 0) return {};
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace

std::string resource_manifest_url() {
  if (const char* value = std::getenv(kManifestUrlVariable)) {
    std::string_view trimmed = base::trim_unicode(value);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return kDefaultManifestUrl;
}

const std::optional<std::string>& FetchedManifest::package_sha256(RuntimeKind kind) const {
  switch (kind) {
    case RuntimeKind::Ffmpeg: return ffmpeg_sha256;
    case RuntimeKind::Codex: return codex_sha256;
    case RuntimeKind::Node: break;
  }
  return node_sha256;
}

Result<FetchedManifest> parse_resource_manifest(std::string_view text) {
  auto manifest = records::from_text<records::ResourceManifest>(text);
  if (!manifest) return fail(AppError::message("解析资源清单失败: " + manifest.error().text()));
  FetchedManifest fetched{std::move(*manifest), {}, {}, {}};
  if (auto root = json::parse_node(text, json::kRecordMaxDepth)) {
    fetched.ffmpeg_sha256 = package_checksum(*root, "ffmpeg");
    fetched.codex_sha256 = package_checksum(*root, "codex");
    fetched.node_sha256 = package_checksum(*root, "node");
  }
  return fetched;
}

Result<FetchedManifest> fetch_resource_manifest(const std::string& url, std::stop_token stop) {
  base::http::Options options;
  options.connect_timeout = kManifestConnectTimeout;
  options.total_timeout = kManifestTotalTimeout;
  auto response = base::http::send(base::http::Request{.method = "GET", .url = url}, options, std::move(stop));
  if (!response) return fail(AppError::message("拉取资源清单失败: " + response.error().text));
  if (response->status < 200 || response->status > 299) {
    return fail(AppError::message("拉取资源清单失败: HTTP " + base::http::status_text(response->status)));
  }
  return parse_resource_manifest(response->body);
}

Result<std::string> download_runtime_archive(const std::string& url, std::string_view label,
                                             const std::optional<std::string>& expected_sha256, std::stop_token stop) {
  auto log = base::named_logger(kResourcesLogTarget);
  log->info("Downloading {} from {} with timeout {}s", label, url, kDownloadTimeout.count());
  base::http::Options options;
  options.total_timeout = kDownloadTimeout;
  auto response = base::http::send(base::http::Request{.method = "GET", .url = url}, options, std::move(stop));
  const std::string name(label);
  if (!response) {
    if (response.error().stage == base::http::ErrorStage::ReadingBody) {
      return fail(AppError::message("读取 " + name + " 下载内容失败: " + response.error().text));
    }
    return fail(AppError::message("下载 " + name + " 失败: " + response.error().text));
  }
  if (response->status < 200 || response->status > 299) {
    return fail(AppError::message("下载 " + name + " 失败: HTTP " + base::http::status_text(response->status)));
  }
  if (expected_sha256) {
    const std::string actual = sha256_hex(response->body);
    if (actual != *expected_sha256) {
      return fail(
          AppError::message("下载的 " + name + " 校验失败: SHA-256 应为 " + *expected_sha256 + "，实际为 " + actual));
    }
  }
  log->info("Downloaded {}: {} bytes", label, response->body.size());
  return std::move(response->body);
}

}  // namespace mirevak::runtimes

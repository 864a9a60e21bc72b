/*
 * Turns a manifest address into a FetchedManifest and a package address into a file on disk.
 * resource_manifest_url picks the address, and fetch_resource_manifest sends the request from a
 * child process and hands a 2xx body to parse_resource_manifest. The checksum that package_sha256
 * then gives for a runtime has the form download_runtime_archive expects as expected_sha256. The
 * download runs in this process and hashes the bytes while it writes them, so the file is not read
 * back for the check.
 */
#include "runtimes/manifest.h"
#include "base/cause.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "base/fd_write.h"
#include "base/http.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "platform/http_child.h"
#include "records/record.h"
#include "runtimes/housekeeping.h"
#include "runtimes/runtimes_refusals.h"

namespace mirevak::runtimes {

namespace {

// The pointer leads into `object` and holds only as long as that tree does. Null stands both for a
// missing key and for a node that is no object; of duplicate keys the first wins.
const json::Node* member(const json::Node& object, std::string_view key) {
  if (object.kind != json::Node::Kind::Object) return nullptr;
  for (const auto& m : object.members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// tools.{name}.sha256_linux_x64 as lower-case text, when it is a string.
std::optional<std::string> package_checksum(const json::Node& root, std::string_view name) {
  // Each step passes a null on, so a manifest without "tools", without this entry or without the
  // checksum gives nothing instead of an error.
  const json::Node* tools = member(root, "tools");
  const json::Node* entry = tools ? member(*tools, name) : nullptr;
  const json::Node* sum = entry ? member(*entry, "sha256_" + std::string(kPlatformKey)) : nullptr;
  if (!sum || sum->kind != json::Node::Kind::String) return std::nullopt;
  std::string text(base::trim_unicode(sum->string));
  if (text.empty()) return std::nullopt;
  // download_runtime_archive compares texts exactly and sha256_hex writes lower case, so "AB12"
  // has to become "ab12" here.
  return base::ascii_lowercase(text);
}

// Finalising uses up the state, so call this once per hash. The 32-byte digest becomes 64 digits,
// and the buffer has one more place for the closing zero.
std::string sha256_hex(crypto_hash_sha256_state& state) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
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

// Returns a reference into this object, so it must not outlive the manifest. Node leaves the
// switch by `break`, which gives every path a return.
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
  if (!manifest) return fail(AppError::message(base::with_cause(kParseManifestFailedText, manifest.error().text())));
  FetchedManifest fetched{std::move(*manifest), {}, {}, {}};
  // The same text is parsed a second time as plain nodes, just for the checksums. If that fails,
  // the three stay empty and the manifest is still returned.
  if (auto root = json::parse_node(text, json::kRecordMaxDepth)) {
    fetched.ffmpeg_sha256 = package_checksum(*root, "ffmpeg");
    fetched.codex_sha256 = package_checksum(*root, "codex");
    fetched.node_sha256 = package_checksum(*root, "node");
  }
  return fetched;
}

Result<FetchedManifest> fetch_resource_manifest(const std::string& url, const std::filesystem::path& request_program) {
  base::http::Options options;
  options.connect_timeout = kManifestConnectTimeout;
  options.total_timeout = kManifestTotalTimeout;
  options.body_limit = kManifestBodyLimit;
  auto response = platform::get_in_child(request_program, url, options);
  if (!response) {
    // Once the status has come, what fails is reading the manifest.
    const bool reading = response.error().stage == base::http::ErrorStage::ReadingBody;
    return fail(AppError::message(
        base::with_cause(reading ? kParseManifestFailedText : kFetchManifestFailedText, response.error().text)));
  }
  // A redirect status that arrives here, such as 302, also counts as a failure.
  if (response->status < 200 || response->status > 299) {
    return fail(AppError::message(
        fmt::format("{}: HTTP {}", kFetchManifestFailedText, base::http::status_text(response->status))));
  }
  return parse_resource_manifest(response->body);
}

Status download_runtime_archive(const std::string& url, std::string_view label,
                                const std::optional<std::string>& expected_sha256, const std::filesystem::path& file,
                                const std::stop_token& stop) {
  auto log = base::named_logger(kResourcesLogTarget);
  log->info("Downloading {} from {} with timeout {}s", label, url, kDownloadTimeout.count());
  const std::string name(label);
  // O_EXCL makes the open fail when the name is taken, so an existing file is not overwritten. A
  // later failure leaves the new file in place, and removing it falls to the caller.
  base::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0)
    return fail(AppError::message(
        base::with_cause(fmt::format(kDownloadFailedText, name), io_error_at(file.string(), errno).display())));
  // sodium_init answers 1 when the library is already set up, so only a negative value is a
  // failure.
  if (sodium_init() < 0)
    return fail(AppError::message(base::with_cause(fmt::format(kDownloadFailedText, name), kSodiumFailedText)));
  crypto_hash_sha256_state hash;
  crypto_hash_sha256_init(&hash);
  std::uint64_t received = 0;
  long bad_status = 0;
  int write_error = 0;
  base::http::StreamReceiver receiver;
  receiver.on_head = [&](const base::http::Response& head) {
    if (head.status >= 200 && head.status <= 299) return true;
    // Kept outside the callback so that the status can be reported once the stream has returned.
    bad_status = head.status;
    return false;
  };
  receiver.on_chunk = [&](std::string_view chunk) {
    received += chunk.size();
    crypto_hash_sha256_update(&hash, reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
    // The error number is stored because the callback can only answer true or false; 0 means the
    // whole chunk was written.
    write_error = base::write_all(fd.get(), chunk);
    return write_error == 0;
  };
  base::http::Options options;
  options.total_timeout = kDownloadTimeout;
  options.body_limit = kArchiveSizeLimit;
  auto response = base::http::stream(base::http::Request{.method = "GET", .url = url}, options, receiver, stop);
  // The reasons noted by the callbacks are judged before `response`, whose own error would not
  // name the HTTP status or the disk error behind a stop.
  if (bad_status != 0) {
    return fail(
        AppError::message(fmt::format(kDownloadFailedText, name) + ": HTTP " + base::http::status_text(bad_status)));
  }
  if (write_error != 0) {
    return fail(AppError::message(base::with_cause(fmt::format(kReadDownloadFailedText, name),
                                                   io_error_at(file.string(), write_error).display())));
  }
  if (!response) {
    // Tested before the stage, so that an oversized package gets its own text instead of the
    // general reading failure.
    if (response.error().kind == base::http::ErrorKind::TooLarge) {
      return fail(AppError::message(fmt::format(kDownloadTooLargeText, name)));
    }
    if (response.error().stage == base::http::ErrorStage::ReadingBody) {
      return fail(
          AppError::message(base::with_cause(fmt::format(kReadDownloadFailedText, name), response.error().text)));
    }
    return fail(AppError::message(base::with_cause(fmt::format(kDownloadFailedText, name), response.error().text)));
  }
  // Closing can still report a write error that came late, so success is not declared before it.
  if (const int error = fd.close(); error != 0) {
    return fail(AppError::message(
        base::with_cause(fmt::format(kReadDownloadFailedText, name), io_error_at(file.string(), error).display())));
  }
  if (expected_sha256) {
    const std::string actual = sha256_hex(hash);
    if (actual != *expected_sha256) {
      return fail(AppError::message(base::with_cause(fmt::format(kDownloadCheckFailedText, name),
                                                     fmt::format(kShaMismatchText, *expected_sha256, actual))));
    }
  }
  log->info("Downloaded {}: {} bytes", label, received);
  return {};
}

}  // namespace mirevak::runtimes

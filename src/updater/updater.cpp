/*
 * Asks the configured endpoint for a release manifest, then downloads, verifies and installs the
 * package that the manifest named. A check that finds a higher version stores its package under a
 * fresh rid, and the install step accepts only such a rid, so check has to come first. The map of
 * found updates and the rid counter are guarded by mutex_, which is held for the map access alone
 * and not during a transfer. Both operations take their tokens from one stop source, and a stop
 * request cannot be withdrawn, so operations begun after it get an already stopped token.
 */
#include "updater/updater.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "base/cause.h"
#include "base/fd_write.h"
#include "base/http.h"
#include "base/unique_fd.h"
#include "updater/minisign.h"
#include "updater/package_install.h"
#include "updater/updater_refusals.h"

namespace mirevak::updater {

namespace {

namespace http = base::http;

// An empty variable counts as unset, so exporting it blank does not wipe out the configured value.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string transfer_failure(std::string_view url, const http::Error& error) {
  return base::with_cause(fmt::format("{} ({})", kRequestFailedText, url), error.text);
}

// The whole header value has to be a number that fits 64 bits: "1024" gives 1024, while "1024
// bytes", "-1" or an empty value gives none. The download then reports a null contentLength and
// carries on.
std::optional<std::uint64_t> content_length(const http::Response& head) {
  auto text = head.header("Content-Length");
  if (!text) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// Null data leaves the "data" member out altogether, which is how the Finished message gets its
// shorter form.
Json progress_message(const char* event, Json data) {
  Json message = {{"event", event}};
  if (!data.is_null()) message["data"] = std::move(data);
  return message;
}

// Streams the package into `file`, reporting Started, each chunk and
// Finished. The file is flushed and closed before this answers success.
Status download_to(const std::string& url, const std::filesystem::path& file, std::chrono::milliseconds timeout,
                   const ProgressSink& progress, std::stop_token stop) {
  // O_EXCL makes the open fail when the name exists, even as a symbolic link, so the package goes
  // into a file created here and readable by its owner alone.
  base::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) return fail(io_error_at(file.string(), errno));
  const auto emit = [&](const Json& message) {
    if (progress) progress(message);
  };
  // These two record why a callback ended the transfer. They are tested before the outcome, so the
  // real reason wins over whatever the broken-off transfer reports.
  long bad_status = 0;
  int write_error = 0;
  http::StreamReceiver receiver;
  receiver.on_head = [&](const http::Response& head) {
    // Stopping at the head keeps an error page out of the package file, and no Started message is
    // sent for it.
    if (head.status < 200 || head.status >= 300) {
      bad_status = head.status;
      return false;
    }
    auto length = content_length(head);
    emit(progress_message("Started", {{"contentLength", length ? Json(*length) : Json(nullptr)}}));
    return true;
  };
  receiver.on_chunk = [&](std::string_view chunk) {
    write_error = base::write_all(fd.get(), chunk);
    if (write_error != 0) return false;
    emit(progress_message("Progress", {{"chunkLength", chunk.size()}}));
    return true;
  };
  http::Options options;
  options.connect_timeout = timeout;
  // The cast drops the fraction: 2500 ms gives a stall limit of 2 s. No total time-out is set
  // here, so a large package may take longer than `timeout` as long as data keeps coming.
  options.stall_timeout = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  options.body_limit = kPackageSizeLimit;
  const http::Request request{.method = "GET", .url = url, .headers = {{"Accept", "application/octet-stream"}}};
  auto outcome = http::stream(request, options, receiver, stop);
  if (bad_status != 0)
    return fail(AppError::message(base::with_cause(kDownloadStatusText, http::status_text(bad_status))));
  if (write_error != 0) return fail(io_error_at(file.string(), write_error));
  if (!outcome && outcome.error().kind == http::ErrorKind::TooLarge)
    return fail(AppError::message(std::string(kPackageTooLargeText)));
  if (!outcome) return fail(AppError::message(transfer_failure(url, outcome.error())));
  // A delayed write error may surface only in fsync or close, so both are checked before Finished
  // is sent.
  if (::fsync(fd.get()) != 0) return fail(io_error_at(file.string(), errno));
  if (const int error = fd.close(); error != 0) return fail(io_error_at(file.string(), error));
  emit(progress_message("Finished", nullptr));
  return {};
}

}  // namespace

// Only the first endpoint in the list is used. A member that is absent or of the wrong type leaves
// its field empty instead of failing.
UpdaterConfig updater_config_from(const Json& settings, std::string current_version,
                                  std::filesystem::path install_path) {
  UpdaterConfig config;
  if (auto endpoints = settings.find("endpoints");
      endpoints != settings.end() && endpoints->is_array() && !endpoints->empty() && endpoints->front().is_string())
    config.endpoint = endpoints->front().get<std::string>();
  if (auto key = settings.find("pubkey"); key != settings.end() && key->is_string())
    config.pubkey = key->get<std::string>();
  // Applied after the settings, so that the environment wins.
  if (auto endpoint = env_text("MIREVAK_UPDATE_ENDPOINT")) config.endpoint = std::move(*endpoint);
  if (auto key = env_text("MIREVAK_UPDATE_PUBKEY")) config.pubkey = std::move(*key);
  config.current_version = std::move(current_version);
  config.install_path = std::move(install_path);
  return config;
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

Result<Json> Updater::check(std::chrono::milliseconds timeout) {
  // Parsed first, so a malformed version of our own fails before any request is sent.
  auto current = parse_semver(config_.current_version);
  if (!current) return fail(AppError::message(base::with_cause(kInvalidAppVersionText, config_.current_version)));
  http::Options options;
  options.total_timeout = timeout;
  options.body_limit = kManifestBodyLimit;
  const http::Request request{.method = "GET", .url = config_.endpoint, .headers = {{"Accept", "application/json"}}};
  auto response = http::send(request, options, stop_.get_token());
  if (!response) return fail(AppError::message(transfer_failure(config_.endpoint, response.error())));
  // 204 lies inside the success range and carries no body, so it has to be answered before the
  // manifest is parsed.
  if (response->status == 204) return Json(nullptr);
  if (response->status < 200 || response->status >= 300) return fail(AppError::message(std::string(kBadStatusText)));

  auto manifest = MV_TRY(parse_release_manifest(response->body));
  // Build metadata does not count: a manifest with "1.3.4+b2" offers nothing to a running "1.3.4".
  // The package is looked up only after this test, so a release that is not newer cannot fail over
  // its package entry.
  if (!(manifest.version > *current)) return Json(nullptr);
  auto package = MV_TRY(package_for_target(manifest.raw, config_.target));

  std::int64_t rid = 0;
  {
    std::lock_guard lock(mutex_);
    rid = next_rid_++;
    found_[rid] = Found{std::move(package), timeout};
  }
  Json result = Json::object();
  result["rid"] = rid;
  result["currentVersion"] = config_.current_version;
  result["version"] = manifest.version_text;
  result["date"] = manifest.pub_date ? Json(*manifest.pub_date) : Json(nullptr);
  result["body"] = manifest.notes ? Json(*manifest.notes) : Json(nullptr);
  result["rawJson"] = std::move(manifest.raw);
  return result;
}

Status Updater::download_and_install(std::int64_t rid, const ProgressSink& progress) {
  // The entry is copied out so that the lock is not held during the download. It also stays in the
  // map, so a failed install can be tried again with the same rid.
  Found found;
  {
    std::lock_guard lock(mutex_);
    auto it = found_.find(rid);
    if (it == found_.end()) return fail(AppError::message(fmt::format(kUnknownUpdateText, rid)));
    found = it->second;
  }
  // Both are read before anything is fetched: a release that cannot be
  // verified is not worth downloading.
  auto key = MV_TRY(decode_public_key(config_.pubkey));
  auto signature = MV_TRY(decode_signature(found.package.signature));

  // The order matters: the signature is checked on the finished, closed file, and install_over is
  // reached only if the download and the check both succeeded.
  auto staged = MV_TRY(StagedPackage::beside(config_.install_path));
  MV_TRY(download_to(found.package.url, staged.file(), found.timeout, progress, stop_.get_token()));
  MV_TRY(verify_minisign_file(key, signature, staged.file()));
  return staged.install_over(config_.install_path);
}

}  // namespace mirevak::updater

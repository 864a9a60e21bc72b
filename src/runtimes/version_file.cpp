/*
 * Picks this platform's entry out of a manifest and keeps the version file that records what was
 * installed. Writing builds a JSON object from the manifest and the chosen entry and passes it to
 * write_members(), where the package and FFmpeg forms meet. Reading takes back only four of the
 * written members and answers none when the platform or its version is missing. Entry texts and
 * the texts read back are trimmed first, so a blank one counts as absent.
 */
#include "runtimes/version_file.h"
#include "base/cause.h"

#include <fmt/format.h>

#include "base/fs.h"
#include "base/json.h"
#include "base/text.h"
#include "base/time.h"
#include "runtimes/runtimes_refusals.h"

namespace mirevak::runtimes {

namespace {

std::string trimmed(std::string_view text) { return std::string(base::trim_unicode(text)); }

// A member that is a string with something besides white space, trimmed.
std::optional<std::string> text_member(const Json& object, const char* key) {
  // A missing key, a number, a null and a blank text all give the same none, so callers need one
  // check.
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string value = trimmed(it->get_ref<const std::string&>());
  if (value.empty()) return std::nullopt;
  return value;
}

// Local time. A time that cannot be formatted gives an empty text and does not stop the write;
// read_runtime_version_file() does not look at this member.
std::string updated_at() {
  auto text = base::format_local(base::system_clock().now(), "%Y-%m-%d %H:%M:%S");
  return text ? *text : std::string();
}

// The cause of a failed write as the operating system words it.
std::string cause_of(const AppError& error) { return error.has_cause() ? error.source : error.display(); }

Status write_members(const Json& members, const fs::path& directory, std::string_view label) {
  std::string text;
  // Turns an exception from serializing into a failed Status, so the caller has one kind of
  // failure to handle.
  try {
    text = json::dump_pretty(members) + "\n";
  } catch (const std::exception& e) {
    return fail(AppError::message(base::with_cause(fmt::format(kSerializeVersionFailedText, label), e.what())));
  }
  base::AtomicWriteOptions options;
  options.mode = 0644;
  if (auto written = base::atomic_write(directory / kVersionFileName, text, options); !written) {
    return fail(
        AppError::message(base::with_cause(fmt::format(kWriteVersionFailedText, label), cause_of(written.error()))));
  }
  return {};
}

// Members taken from entry describe this install; those from the manifest are copied as given. So
// minPlatformVersion holds the version when the manifest has no minimum, while minVersion keeps
// the manifest's own value, blank or not.
Json package_members(const records::PackageManifest& m, const RuntimePlatformEntry& entry,
                     std::string_view install_dir) {
  Json j = Json::object();
  // Written empty; the version that is read back is platformVersion.
  j["version"] = "";
  j["platform"] = entry.platform;
  j["platformVersion"] = entry.version;
  j["minPlatformVersion"] = entry.min_version;
  j["installDir"] = std::string(install_dir);
  j["url"] = entry.url;
  j["urlMac"] = m.url_mac;
  j["urlMacIntel"] = m.url_mac_intel;
  j["urlWin"] = m.url_win;
  j["urlWinArm64"] = m.url_win_arm64;
  j["urlLinuxArm64"] = m.url_linux_arm64;
  j["urlLinuxX64"] = m.url_linux_x64;
  j["versionMac"] = m.version_mac;
  j["minVersion"] = m.min_version;
  j["versionMacIntel"] = m.version_mac_intel;
  j["versionWin"] = m.version_win;
  j["versionWinArm64"] = m.version_win_arm64;
  j["versionLinuxArm64"] = m.version_linux_arm64;
  j["versionLinuxX64"] = m.version_linux_x64;
  j["updatedAt"] = updated_at();
  return j;
}

// A version of " 7.1 " with a url and no minimum gives "7.1" as both version and min_version; a
// blank url gives none, whatever the version.
std::optional<RuntimePlatformEntry> entry_of(std::string_view version_text, std::string_view url_text,
                                             std::string_view min_text) {
  std::string version = trimmed(version_text);
  std::string url = trimmed(url_text);
  if (version.empty() || url.empty()) return std::nullopt;
  std::string min = trimmed(min_text);
  // Has to come before the return, which moves version out.
  if (min.empty()) min = version;
  return RuntimePlatformEntry{std::string(kPlatformKey), std::move(version), std::move(min), std::move(url)};
}

}  // namespace

std::optional<RuntimePlatformEntry> package_platform_entry(const records::PackageManifest& manifest) {
  return entry_of(manifest.version_linux_x64, manifest.url_linux_x64, manifest.min_version);
}

std::optional<RuntimePlatformEntry> ffmpeg_platform_entry(const records::FfmpegManifest& manifest) {
  return entry_of(manifest.version_linux_x64, manifest.url_linux_x64, "");
}

// Keeps a name joined to an install folder directly inside it: "v22" passes, while "..", "a/b" and
// "/tmp" give none. The text is not trimmed here; the reader does that before calling.
std::optional<std::string> valid_install_dir_name(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return std::nullopt;
  if (text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos) return std::nullopt;
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(text);
}

std::optional<RuntimeVersionFile> read_runtime_version_file(const fs::path& directory) {
  auto bytes = base::read_state_file(directory / kVersionFileName);
  if (!bytes) return std::nullopt;
  auto parsed = json::parse(*bytes);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto platform = text_member(*parsed, "platform");
  auto platform_version = text_member(*parsed, "platformVersion");
  if (!platform || !platform_version) return std::nullopt;
  RuntimeVersionFile file{std::move(*platform), std::move(*platform_version),
                          text_member(*parsed, "minPlatformVersion"), std::nullopt};
  // A name that is present but not valid leaves install_dir unset; the rest of the file still
  // counts.
  if (auto dir = text_member(*parsed, "installDir")) file.install_dir = valid_install_dir_name(*dir);
  return file;
}

std::optional<std::pair<std::string, std::optional<std::string>>> read_runtime_version_summary(
    const fs::path& directory) {
  auto file = read_runtime_version_file(directory);
  if (!file) return std::nullopt;
  return std::pair{std::move(file->platform_version), std::move(file->min_platform_version)};
}

// Node and Codex share one member layout and differ here only in the label that a refusal names.
Status write_runtime_version_file(const records::NodeManifest& manifest, const RuntimePlatformEntry& entry,
                                  const fs::path& directory, std::string_view install_dir) {
  return write_members(package_members(manifest, entry, install_dir), directory, traits(RuntimeKind::Node).label);
}

Status write_runtime_version_file(const records::CodexManifest& manifest, const RuntimePlatformEntry& entry,
                                  const fs::path& directory, std::string_view install_dir) {
  return write_members(package_members(manifest, entry, install_dir), directory, traits(RuntimeKind::Codex).label);
}

// Writes no minPlatformVersion, so reading the file back gives no minimum, and the startup report
// then shows the version in its place.
Status write_runtime_version_file(const records::FfmpegManifest& m, const RuntimePlatformEntry& entry,
                                  const fs::path& directory, std::string_view install_dir) {
  Json j = Json::object();
  j["version"] = "";
  j["platform"] = entry.platform;
  j["platformVersion"] = entry.version;
  j["installDir"] = std::string(install_dir);
  j["url"] = entry.url;
  j["urlMac"] = m.url_mac;
  j["urlMacIntel"] = m.url_mac_intel;
  j["urlWin"] = m.url_win;
  j["versionMac"] = m.version_mac;
  j["versionMacIntel"] = m.version_mac_intel;
  j["versionWin"] = m.version_win;
  j["updatedAt"] = updated_at();
  return write_members(j, directory, traits(RuntimeKind::Ffmpeg).label);
}

}  // namespace mirevak::runtimes

#pragma once
// A fake of the object storage that serves the runtime resource manifest
// and the runtime packages on 127.0.0.1, and the packages themselves: ZIP
// and tar.gz archives built in memory from a list of entries, including
// the hostile kinds (".." and absolute names, links that leave the tree).
//
// The standard packages hold shell scripts that answer their version switch
// like the real executables: node "v{version}", npm and npx (run through
// "#!/usr/bin/env node", as real npm is) "10.9.0", codex "codex-cli
// {version}", ffmpeg and ffprobe "... version {version} ...".

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "fakes/fake_service.h"

namespace mirevak::testing {

struct ArchiveEntry {
  enum class Kind { File, Dir, Symlink, Hardlink };
  std::string path;
  std::string content;  // file content, or the link's target
  Kind kind = Kind::File;
  unsigned mode = 0644;

  static ArchiveEntry file(std::string path, std::string content, unsigned mode = 0644) {
    return {std::move(path), std::move(content), Kind::File, mode};
  }
  static ArchiveEntry executable(std::string path, std::string content) {
    return {std::move(path), std::move(content), Kind::File, 0755};
  }
  static ArchiveEntry dir(std::string path) { return {std::move(path), {}, Kind::Dir, 0755}; }
  static ArchiveEntry symlink(std::string path, std::string target) {
    return {std::move(path), std::move(target), Kind::Symlink, 0777};
  }
  static ArchiveEntry hardlink(std::string path, std::string target) {
    return {std::move(path), std::move(target), Kind::Hardlink, 0644};
  }
};

std::string build_zip(const std::vector<ArchiveEntry>& entries);
std::string build_tar_gz(const std::vector<ArchiveEntry>& entries);

// Entries of packages laid out like the real ones, under a top folder.
std::vector<ArchiveEntry> node_package_entries(const std::string& version);
std::vector<ArchiveEntry> codex_package_entries(const std::string& version);
std::vector<ArchiveEntry> ffmpeg_package_entries(const std::string& version);

std::string sha256_hex(const std::string& bytes);

class FakeObjectStorage {
 public:
  // "{base}/mirevak/version-vorn.json".
  std::string manifest_url() const;
  std::string url_of(const std::string& package_name) const;  // "{base}/packages/{name}"

  // Serves the manifest (a JSON value, or raw text) or an HTTP status.
  void set_manifest(const Json& manifest);
  void set_manifest_text(const std::string& text, int status = 200);
  // Serves a package's bytes (or a status) under "/packages/{name}".
  void put_package(const std::string& name, std::string bytes, int status = 200);

  // The standard three packages, at the given versions, and a manifest
  // naming them with their SHA-256; FFmpeg only when asked.
  struct Versions {
    std::string node = "22.12.0";
    std::string codex = "0.40.0";
    std::optional<std::string> ffmpeg;
  };
  Json publish_standard(const Versions& versions);

  // GET requests so far for a path.
  std::size_t requests_for(const std::string& path) const;
  std::size_t package_downloads() const;

  FakeService& service() { return service_; }

 private:
  FakeService service_;
};

}  // namespace mirevak::testing

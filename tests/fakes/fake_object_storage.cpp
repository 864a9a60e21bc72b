/*
 * Builds package archives in memory and serves them, with a manifest that describes them, through
 * a FakeService. Entry lists go through libarchive into a byte string, whose SHA-256 and URL are
 * written into the manifest. The storage object keeps no list of its own: what is served lives in
 * the service's script, and the counters read the service's recorded requests.
 */
#include "fakes/fake_object_storage.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <stdexcept>

namespace mirevak::testing {

namespace {

// libarchive's write callback: `out` is the string that build() passed to archive_write_open.
// Returning the full size reports that the whole block was taken; a smaller number would mean a
// partial write.
la_ssize_t append(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

// Both formats share this path and differ only in the writer's setup. Entries are written in list
// order and their paths go in unchecked, so a test can put in names that a normal packer would
// refuse.
std::string build(const std::vector<ArchiveEntry>& entries, bool zip) {
  std::string out;
  archive* a = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
  }
  // With 1 the last block keeps its true length. Otherwise libarchive may pad the output to a full
  // block, and the bytes would run on past the archive's end.
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open(a, &out, nullptr, append, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a));
  }
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
      case ArchiveEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size has to be known before the header is written, because the header carries it and
        // libarchive accepts no more data than it declares.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case ArchiveEntry::Kind::Dir: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case ArchiveEntry::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case ArchiveEntry::Kind::Hardlink:
        // A hard link is a regular file entry with a link target. It gets no size, since its
        // content field holds the target and not data.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
    }
    // Anything but ARCHIVE_OK throws, warnings included, so an entry that libarchive had to alter
    // doesn't pass unnoticed.
    if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    if (e.kind == ArchiveEntry::Kind::File && !e.content.empty()) {
      archive_write_data(a, e.content.data(), e.content.size());
    }
    archive_entry_free(entry);
  }
  // Closing flushes the compressor and writes the archive's trailer through append(), so `out` is
  // complete only after this call.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

std::string script(const std::string& body) { return "#!/bin/sh\n" + body + "\n"; }

// Exits with 2 unless the first argument is exactly the flag. The answer stands in single quotes
// in the shell text, so it must not contain one itself.
std::string answer_switch(const std::string& flag, const std::string& answer) {
  return script("[ \"$1\" = \"" + flag + "\" ] || exit 2\necho '" + answer + "'");
}

}  // namespace

std::string build_zip(const std::vector<ArchiveEntry>& entries) { return build(entries, true); }
std::string build_tar_gz(const std::vector<ArchiveEntry>& entries) { return build(entries, false); }

// For version 22.12.0 everything lies under "node-v22.12.0-linux-x64/". The fake node tells its
// callers apart by the first argument: the switch itself, or a launcher path ending in one of the
// four names. A launcher run with another switch prints nothing and ends with status 1; any other
// first argument exits with 2.
std::vector<ArchiveEntry> node_package_entries(const std::string& version) {
  const std::string top = "node-v" + version + "-linux-x64/";
  // node runs the npm and npx launchers the way "#!/usr/bin/env node" hands
  // them over: their path first, then the switch.
  const std::string node = script(
      "case \"$1\" in\n"
      "  --version) echo v" +
      version +
      " ;;\n"
      "  */npm-cli.js|*/npx-cli.js|*/npm|*/npx) [ \"$2\" = \"--version\" ] && echo 10.9.0 ;;\n"
      "  *) exit 2 ;;\n"
      "esac");
  // Only the first line matters when this runs: env looks up node on the PATH, and the fake node
  // never reads the launcher's text.
  const std::string launcher = "#!/usr/bin/env node\n// the package manager\n";
  return {
      ArchiveEntry::dir(top),
      ArchiveEntry::executable(top + "bin/node", node),
      ArchiveEntry::executable(top + "lib/node_modules/npm/bin/npm-cli.js", launcher),
      ArchiveEntry::executable(top + "lib/node_modules/npm/bin/npx-cli.js", launcher),
      ArchiveEntry::symlink(top + "bin/npm", "../lib/node_modules/npm/bin/npm-cli.js"),
      ArchiveEntry::symlink(top + "bin/npx", "../lib/node_modules/npm/bin/npx-cli.js"),
      ArchiveEntry::file(top + "README.md", "Node.js\n"),
  };
}

// The second entry lies outside the codex folder, so the archive has two top-level names. Neither
// folder has an entry of its own; the file paths imply them.
std::vector<ArchiveEntry> codex_package_entries(const std::string& version) {
  return {
      ArchiveEntry::executable("codex-" + version + "/bin/codex", answer_switch("--version", "codex-cli " + version)),
      ArchiveEntry::file("__MACOSX/._codex", "finder data"),
  };
}

// The switch here has a single dash; "--version" makes both scripts exit with 2.
std::vector<ArchiveEntry> ffmpeg_package_entries(const std::string& version) {
  return {
      ArchiveEntry::executable("ffmpeg-" + version + "/bin/ffmpeg",
                               answer_switch("-version", "ffmpeg version " + version + " Copyright (c) the authors")),
      ArchiveEntry::executable("ffmpeg-" + version + "/bin/ffprobe",
                               answer_switch("-version", "ffprobe version " + version + " Copyright (c) the authors")),
  };
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The 32 digest bytes become 64 hex digits, and the extra byte holds the terminating NUL that
  // the conversion to std::string relies on.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string FakeObjectStorage::manifest_url() const { return service_.base_url() + "/mirevak/version-vorn.json"; }

std::string FakeObjectStorage::url_of(const std::string& package_name) const {
  return service_.base_url() + "/packages/" + package_name;
}

void FakeObjectStorage::set_manifest(const Json& manifest) { set_manifest_text(json::dump_compact(manifest)); }

// Replaces whatever was scripted for the manifest, so the new text answers every later GET until
// it is set again. The path must match the one in manifest_url().
void FakeObjectStorage::set_manifest_text(const std::string& text, int status) {
  service_.set_reply("GET", "/mirevak/version-vorn.json", ScriptedReply{status, text});
}

void FakeObjectStorage::put_package(const std::string& name, std::string bytes, int status) {
  service_.set_reply("GET", "/packages/" + name, ScriptedReply{status, std::move(bytes), "application/octet-stream"});
}

// Returns the manifest it serves, so a test can change a field and hand it back to set_manifest().
// Without an ffmpeg version the tools object has no "ffmpeg" key at all.
Json FakeObjectStorage::publish_standard(const Versions& versions) {
  Json tools = Json::object();
  auto publish = [&](const char* key, const std::string& name, std::string bytes, const std::string& version) {
    // The hash is taken before the bytes are moved into put_package(); afterwards the string no
    // longer holds the archive.
    const std::string sum = sha256_hex(bytes);
    put_package(name, std::move(bytes));
    tools[key] = Json{{"version_linux_x64", version}, {"url_linux_x64", url_of(name)}, {"sha256_linux_x64", sum}};
  };
  if (versions.ffmpeg) {
    publish("ffmpeg", "ffmpeg-" + *versions.ffmpeg + ".zip", build_zip(ffmpeg_package_entries(*versions.ffmpeg)),
            *versions.ffmpeg);
  }
  publish("codex", "codex-" + versions.codex + ".zip", build_zip(codex_package_entries(versions.codex)),
          versions.codex);
  publish("node", "node-v" + versions.node + ".tar.gz", build_tar_gz(node_package_entries(versions.node)),
          versions.node);
  Json manifest{{"tools", tools}};
  // The manifest comes last, so once it can be fetched the packages it names are already served.
  set_manifest(manifest);
  return manifest;
}

// Counts exact path matches; each comparison adds 0 or 1.
std::size_t FakeObjectStorage::requests_for(const std::string& path) const {
  std::size_t n = 0;
  for (const auto& r : service_.requests()) n += r.method == "GET" && r.path == path;
  return n;
}

// Counts requests and not successes: repeats, error replies and names never published all add to
// it.
std::size_t FakeObjectStorage::package_downloads() const {
  std::size_t n = 0;
  for (const auto& r : service_.requests()) n += r.path.starts_with("/packages/");
  return n;
}

}  // namespace mirevak::testing

/*
 * Unpacks ZIP and gzip-compressed tar archives, from memory or from a file, and copies unpacked
 * trees. The public entry points wrap the bytes or the file in an ArchiveSource, load the archive
 * library, open a reader and hand it to an Extractor, which takes the entries in archive order.
 * Paths are checked by their text and against the folders already on disk before anything is
 * written. Symbolic links get a second check once the whole tree is there, both after unpacking
 * and after copying.
 */
#include "runtimes/archive.h"
#include "base/cause.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/archive_library.h"
#include "base/fs.h"
#include "base/text.h"
#include "runtimes/runtimes_refusals.h"

namespace mirevak::runtimes {

namespace {

// An archive object exists only once the library is loaded.
const base::ArchiveLibrary& la() { return base::loaded_archive_library(); }

// Frees through the loaded library, so an ArchivePtr may only be made after
// `base::archive_library()` has succeeded.
struct ArchiveCloser {
  void operator()(archive* a) const { la().archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

std::string archive_error(archive* a) {
  const char* text = la().archive_error_string(a);
  return text ? text : "unknown archive error";
}

std::string error_text(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}
std::string errno_text(int e) { return error_text(std::error_code(e, std::generic_category())); }

// An entry's path split into plain components inside the target, or none
// when it is not allowed.
enum class PathRule { Zip, Tar };

// Empty parts and "." are dropped, so "a//./b" gives {a, b}. In a ZIP, "a/../b" gives {b}, while
// "a/../../b" is refused because the second ".." finds nothing left to take away. An empty list is
// a valid answer and means the target folder itself; callers must tell it apart from none.
std::optional<std::vector<std::string>> safe_components(std::string name, PathRule rule) {
  // Absolute names are refused in both kinds (tar would only strip the root).
  if (rule == PathRule::Tar && name.starts_with("/")) return std::nullopt;
  // Backslashes become slashes before any other test, so "..\x" is seen as a ".." step and
  // "\\host\share" as an absolute name. In tar names a backslash stays an ordinary character.
  if (rule == PathRule::Zip) {
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    // Absolute names, a drive prefix ("C:") or a share prefix.
    if (name.starts_with("/")) return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
      return std::nullopt;
    }
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The `<=` allows one last empty part: for "a/" the second round starts at 2, the name's length,
  // finds an empty part and stops.
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      // A tar entry may not name ".." at all; a ZIP entry may while it
      // stays below the top ("a/../b").
      if (rule == PathRule::Tar || parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Whether every folder on the way to the entry is a real folder (or not
// there yet): nothing is ever written through a link.
bool parents_are_real_dirs(const fs::path& target, const std::vector<std::string>& parts) {
  fs::path at = target;
  // Stops before the last component, which is the entry itself. Writing the condition as `i + 1 <`
  // also keeps an empty list from wrapping below zero.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    at /= parts[i];
    struct stat st {};
    // Once one folder is missing, nothing below it can exist either, so the rest needs no look.
    // Another failure, such as a denied search, counts as not allowed.
    if (::lstat(at.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

fs::path join(const fs::path& target, const std::vector<std::string>& parts) {
  fs::path out = target;
  for (const auto& p : parts) out /= p;
  return out;
}

class Extractor {
 public:
  Extractor(archive* a, fs::path target, PathRule rule) : a_(a), target_(std::move(target)), rule_(rule) {}

  // Extracts each entry before asking for the next header, because the reader is a stream and an
  // entry's data can only be read while that entry is current. A failure ends the run and leaves
  // what was unpacked so far in the target.
  Status run() {
    for (;;) {
      archive_entry* entry = nullptr;
      int status = la().archive_read_next_header(a_, &entry);
      if (status == ARCHIVE_EOF) break;
      // A plain warning still delivers a usable entry; only the codes below it, failed and fatal,
      // stop the run.
      if (status < ARCHIVE_WARN) return fail(read_entry_error());
      MV_TRY(extract(entry));
    }
    // Has to wait for the last entry: a link may come before the file it names, and a later entry
    // may change what it resolves to.
    drop_escaping_links(target_);
    return {};
  }

 private:
  AppError read_entry_error() const {
    if (rule_ == PathRule::Zip) return AppError::message(base::with_cause(kReadZipEntryFailedText, archive_error(a_)));
    return AppError::message(base::with_cause(kReadTarEntryFailedText, archive_error(a_)));
  }

  // A refused path: skipped in ZIP archives, the end in tar archives.
  Status refused() const {
    if (rule_ == PathRule::Zip) return {};
    return fail(AppError::message(std::string(kTarBadPathText)));
  }

  // ZIP failures carry the text for the exact step, while tar failures share one text; the cause
  // is added to both.
  Status entry_failed(const std::string& zip_text, const std::string& cause) const {
    if (rule_ == PathRule::Zip) return fail(AppError::message(base::with_cause(zip_text, cause)));
    return fail(AppError::message(base::with_cause(kExtractTarEntryFailedText, cause)));
  }

  // Order matters here: the name is checked first, then the folders on disk, and only then is
  // anything created. The check is repeated for each entry because an earlier entry may have put a
  // link where a folder is now expected.
  Status extract(archive_entry* entry) {
    const char* raw = la().archive_entry_pathname(entry);
    if (!raw) raw = la().archive_entry_pathname_utf8(entry);
    if (!raw) return refused();
    std::string name(raw);
    auto parts = safe_components(name, rule_);
    if (!parts || !parents_are_real_dirs(target_, *parts)) return refused();
    if (parts->empty()) return {};  // the target itself
    const fs::path path = join(target_, *parts);
    const auto type = la().archive_entry_filetype(entry);
    // A trailing separator makes the entry a folder whatever its type says.
    if (type == AE_IFDIR || name.ends_with("/") || name.ends_with("\\")) return make_dir(path);
    // Archives may list "bin/tool" without an entry for "bin", so the folders are made on demand.
    MV_TRY(make_parents(path));
    if (type == AE_IFLNK) return make_link(path, la().archive_entry_symlink(entry));
    // Asked before the type test, so an entry that names a hard link is copied from its source and
    // never reaches `write_file`.
    if (const char* link = la().archive_entry_hardlink(entry)) return make_hard_link(path, link);
    // Type 0 means the archive gave no type; such an entry is written as a regular file.
    if (type != AE_IFREG && type != 0) return {};  // devices, pipes, sockets: not runtime content
    return write_file(path, la().archive_entry_perm(entry));
  }

  Status make_dir(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return entry_failed(std::string(kExtractFolderCreateFailedText) + " " + path.string(), error_text(ec));
    return {};
  }

  Status make_parents(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
      return entry_failed(std::string(kExtractParentFailedText) + " " + path.parent_path().string(), error_text(ec));
    return {};
  }

  // An existing link or file at the path makes way; a folder does not.
  static void clear_non_dir(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
  }

  Status write_file(const fs::path& path, mode_t perm) {
    // Unlinking first gives the path a fresh file, so an older file that shares its data through a
    // hard link is not truncated. O_NOFOLLOW then makes the open fail if a link stands there after
    // all.
    clear_non_dir(path);
    // Any execute bit gives 0755, otherwise 0644: 0700 becomes 0755 and 0640 becomes 0644.
    // Set-user-id and similar bits are dropped.
    const mode_t mode = (perm & 0111) ? 0755 : 0644;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return entry_failed(std::string(kExtractFileCreateFailedText) + " " + path.string(), errno_text(errno));
    ::fchmod(fd, mode);  // the umask does not decide whether a runtime can run
    // Starts as success and takes the first failure, so that both ways out of the loop pass the
    // close below.
    Status written;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      int status = la().archive_read_data_block(a_, &block, &size, &offset);
      if (status == ARCHIVE_EOF) break;
      if (status < ARCHIVE_WARN) {
        written = entry_failed(std::string(kExtractFileWriteFailedText) + " " + path.string(), archive_error(a_));
        break;
      }
      // Blocks carry their own offset and may leave gaps in a sparse file. Seeking places each
      // one: 4096 bytes at 0 followed by a block at 8192 leaves a hole between them that reads as
      // zeros.
      if (::lseek(fd, offset, SEEK_SET) < 0 || !write_all(fd, static_cast<const char*>(block), size)) {
        written = entry_failed(std::string(kExtractFileWriteFailedText) + " " + path.string(), errno_text(errno));
        break;
      }
    }
    ::close(fd);
    return written;
  }

  // A single write may take only part of the data: if 4 of 10 bytes go out, the next round sends
  // the remaining 6. An interrupted call is simply repeated.
  static bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = ::write(fd, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // A link is made only with a relative target; whether it resolves inside
  // the tree is checked once everything is unpacked.
  Status make_link(const fs::path& path, const char* link_target) {
    // An empty or absolute target is passed over without an error, in tar archives too, where a
    // refused path would end the run.
    if (!link_target || !*link_target || link_target[0] == '/') return {};
    clear_non_dir(path);
    if (::symlink(link_target, path.c_str()) != 0) {
      return entry_failed(std::string(kExtractFileCreateFailedText) + " " + path.string(), errno_text(errno));
    }
    return {};
  }

  // A hard link becomes a copy of a file already unpacked inside the tree.
  Status make_hard_link(const fs::path& path, const char* link_target) {
    // The link's target is read from the top of the tree, not from the link's own folder, and
    // follows the same path rules as an entry name.
    auto parts = safe_components(link_target, rule_);
    if (!parts || parts->empty() || !parents_are_real_dirs(target_, *parts)) return refused();
    const fs::path source = join(target_, *parts);
    struct stat st {};
    // The source must come earlier in the archive. As lstat does not follow links, a symbolic link
    // is refused as a source.
    if (::lstat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return refused();
    clear_non_dir(path);
    auto copied = base::copy_regular_file(source, path);
    if (!copied)
      return entry_failed(std::string(kExtractFileCreateFailedText) + " " + path.string(), copied.error().source);
    return {};
  }

  archive* a_;
  fs::path target_;
  PathRule rule_;
};

// Compares whole components, since a plain text prefix would take "/t/runner" to be inside
// "/t/run".
bool is_inside(const fs::path& root, const fs::path& path) {
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

}  // namespace

// Links are gathered first and removed afterwards, so the walk never loses an entry under its
// feet. The walk does not enter linked folders. If the root itself cannot be resolved, nothing is
// removed.
void drop_escaping_links(const fs::path& root) {
  std::error_code ec;
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return;
  std::vector<fs::path> links;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_symlink(type_ec)) links.push_back(it->path());
  }
  // One escaping link can make another resolve outside: repeat until stable.
  for (bool removed = true; removed;) {
    removed = false;
    for (auto& link : links) {
      // An empty path marks a link removed in an earlier pass. Another pass needs a removal in the
      // last one, so the loop ends after at most one pass more than there are links.
      if (link.empty()) continue;
      std::error_code read_ec, resolve_ec;
      fs::path target = fs::read_symlink(link, read_ec);
      fs::path resolved;
      // A relative target counts from the link's own folder. With root "/t", the link "/t/lib/a"
      // to "../bin/x" resolves to "/t/bin/x" and stays, while "../../x" resolves to "/x" and goes.
      // The weak form accepts missing tails, so a dangling link whose path lies inside is kept.
      if (!read_ec && !target.is_absolute()) resolved = fs::weakly_canonical(link.parent_path() / target, resolve_ec);
      if (read_ec || resolve_ec || target.is_absolute() || !is_inside(real_root, resolved)) {
        ::unlink(link.c_str());
        link.clear();
        removed = true;
      }
    }
  }
}

namespace {

// Where an archive's bytes come from: memory, or a file.
struct ArchiveSource {
  std::string_view bytes;
  const fs::path* file = nullptr;

  // The file wins when it is set. Memory is read in place, so the bytes must outlive the reader.
  int open(archive* a) const {
    if (file) return la().archive_read_open_filename(a, file->c_str(), std::size_t{64} * 1024);
    return la().archive_read_open_memory(a, bytes.data(), bytes.size());
  }
};

Status extract_zip(const ArchiveSource& source, const fs::path& target) {
  // Must come before `archive_read_new`, which is itself called through the loaded library.
  MV_TRY(base::archive_library());
  ArchivePtr a(la().archive_read_new());
  la().archive_read_support_format_zip(a.get());
  if (source.open(a.get()) != ARCHIVE_OK) {
    return fail(AppError::message(base::with_cause(kOpenZipFailedText, archive_error(a.get()))));
  }
  // The Extractor borrows the reader; `a` still owns it and frees it after the run.
  return Extractor(a.get(), target, PathRule::Zip).run();
}

Status extract_tar_gz(const ArchiveSource& source, const fs::path& target) {
  MV_TRY(base::archive_library());
  ArchivePtr a(la().archive_read_new());
  la().archive_read_support_filter_gzip(a.get());
  la().archive_read_support_format_tar(a.get());
  if (source.open(a.get()) != ARCHIVE_OK) {
    return fail(AppError::message(base::with_cause(kReadTarEntryFailedText, archive_error(a.get()))));
  }
  return Extractor(a.get(), target, PathRule::Tar).run();
}

// The ending must match exactly, case included: "x.ZIP" and "x.zip?v=1" are both refused.
Status extract_by_url(const ArchiveSource& source, std::string_view url, const fs::path& target) {
  if (url.ends_with(".zip")) return extract_zip(source, target);
  if (url.ends_with(".tar.gz") || url.ends_with(".tgz")) return extract_tar_gz(source, target);
  return fail(AppError::message(base::with_cause(kArchiveFormatUnknownText, url)));
}

}  // namespace

Status extract_runtime_zip(std::string_view bytes, const fs::path& target) {
  return extract_zip(ArchiveSource{bytes}, target);
}

Status extract_runtime_tar_gz(std::string_view bytes, const fs::path& target) {
  return extract_tar_gz(ArchiveSource{bytes}, target);
}

Status extract_runtime_archive(std::string_view bytes, std::string_view url, const fs::path& target) {
  return extract_by_url(ArchiveSource{bytes}, url, target);
}

Status extract_runtime_archive_file(const fs::path& file, std::string_view url, const fs::path& target) {
  return extract_by_url(ArchiveSource{{}, &file}, url, target);
}

Status extract_runtime_zip_file(const fs::path& file, const fs::path& target) {
  return extract_zip(ArchiveSource{{}, &file}, target);
}

// A name that is not valid UTF-8 counts as a real entry, so it is never silently ignored.
bool keep_unpacked_entry(const fs::path& entry) {
  const std::string name = entry.filename().string();
  if (name.empty() || !base::is_valid_utf8(name)) return true;
  if (name == "__MACOSX" || name == ".DS_Store") return false;
  return !(name.size() >= 2 && name.starts_with("._"));
}

// A folder holding "pkg" and "__MACOSX" gives "pkg". Two counted entries, a single file, an empty
// folder or a read error give none.
std::optional<fs::path> runtime_package_root(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  std::vector<fs::directory_entry> kept;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (keep_unpacked_entry(it->path())) kept.push_back(*it);
  }
  if (ec || kept.size() != 1) return std::nullopt;
  std::error_code type_ec;
  // A link to a folder is not the package's own folder.
  if (kept.front().is_symlink(type_ec) || !kept.front().is_directory(type_ec)) return std::nullopt;
  return kept.front().path();
}

namespace {

// Merges into a destination that may already exist, folder by folder. The type is read without
// following links, so a link to a folder is copied as a link and the recursion cannot leave the
// source. Entries that are neither link, folder nor regular file are left out.
Status copy_tree_into(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec)
    return fail(AppError::message(
        base::with_cause(std::string(kCreateFolderFailedText) + " " + destination.string(), error_text(ec))));
  fs::directory_iterator it(source, ec);
  if (ec)
    return fail(AppError::message(
        base::with_cause(std::string(kReadFolderFailedText) + " " + source.string(), error_text(ec))));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(AppError::message(base::with_cause(kReadFolderEntryFailedText, error_text(ec))));
    const fs::path from = it->path();
    const fs::path to = destination / from.filename();
    std::error_code type_ec;
    const auto status = it->symlink_status(type_ec);
    if (type_ec) return fail(AppError::message(base::with_cause(kReadFolderEntryFailedText, error_text(type_ec))));
    if (fs::is_symlink(status)) {
      std::error_code copy_ec;
      // `copy_symlink` fails on an existing path, so the old entry goes first. A missing one is no
      // error, and the copy's own outcome replaces the code from the removal.
      fs::remove(to, copy_ec);
      fs::copy_symlink(from, to, copy_ec);
      if (copy_ec) {
        return fail(AppError::message(std::string(kCopyFileFailedText) + " " + from.string() + " -> " + to.string() +
                                      ": " + error_text(copy_ec)));
      }
    } else if (fs::is_directory(status)) {
      MV_TRY(copy_tree_into(from, to));
    } else if (fs::is_regular_file(status)) {
      auto copied = base::copy_regular_file(from, to);
      if (!copied) {
        return fail(AppError::message(std::string(kCopyFileFailedText) + " " + from.string() + " -> " + to.string() +
                                      ": " + copied.error().source));
      }
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop just stops; without
  // this test a partial copy would pass as complete.
  if (ec) return fail(AppError::message(base::with_cause(kReadFolderEntryFailedText, error_text(ec))));
  return {};
}

}  // namespace

Status copy_runtime_tree(const fs::path& source, const fs::path& destination) {
  MV_TRY(copy_tree_into(source, destination));
  // A link that stayed inside the unpacked archive may point past the
  // package folder that was copied.
  drop_escaping_links(destination);
  return {};
}

}  // namespace mirevak::runtimes

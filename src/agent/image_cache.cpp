// Image attachments as image inputs of a turn. Small PNG and JPEG files go
// by their own path; everything else is scaled down while it loads to fit
// within 1,536 x 1,536 (Lanczos3) and written as a PNG copy into the
// project's image cache under a name derived from the source's path, size
// and time. A picture whose header claims more pixels than the codec
// converts (fewer for one that must be held whole to be decoded) is refused
// before its pixels are read.
//
// The picture is read once, through descriptors walked from the project
// folder, and everything after (its header, the conversion, the cache name)
// works on what was read: a folder on the way swapped for a link to an
// outside folder after the containment check then fails the walk instead of
// carrying the read outside, and a picture replaced under the same name is
// converted as it is now.
#include <sys/stat.h>

#include <fmt/format.h>

#include "agent/agent_refusals.h"
#include "agent/attachments.h"
#include "agent/image_codec.h"
#include "agent/siphash.h"
#include "base/checked_join.h"
#include "base/files_within.h"
#include "base/fs.h"
#include "base/path_containment.h"
#include "base/text.h"

namespace mirevak::agent {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kPassThroughBytes = std::uintmax_t{4} * 1024 * 1024;
constexpr int kMaxSide = 1536;
// The most of a picture that is read to convert it: far above any photo or
// screenshot, well below what would strain the program's memory.
constexpr std::size_t kPictureReadLimit = std::size_t{128} << 20;

// A picture as read: its bytes, the path it was reached by (the canonical
// root and the names walked) and the modification time of what was read.
struct Picture {
  std::string bytes;
  fs::path path;
  std::uint64_t mtime = 0;  // 100-nanosecond units
};

std::string lowered_extension(const fs::path& path) {
  auto ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  return base::ascii_lowercase(ext);
}

void append_le64(std::string& bytes, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The cache name: SipHash-1-3 of the path (and 0xFF), the size and the
// modification time in 100-nanosecond units.
std::string cache_name(const Picture& picture) {
  std::string bytes = picture.path.string();
  bytes.push_back(static_cast<char>(0xff));
  append_le64(bytes, picture.bytes.size());
  append_le64(bytes, picture.mtime);
  return fmt::format("{:016x}.png", siphash13(bytes));
}

// Reads the picture `source` (canonical, within the canonical `project`)
// through descriptors walked from the project folder: only a regular file,
// opened without blocking, at most kPictureReadLimit bytes. `shown` names
// the attachment in errors.
Result<Picture> read_picture(const fs::path& project, const fs::path& source, const std::string& shown) {
  const auto below = base::path_below(project, source);
  if (!below) return fail(AppError::message(std::string(kImageOutsideText)));
  auto opened = base::open_file_within(project, below->string());
  if (!opened)
    return fail(
        AppError::message(std::string(kImageUnreadableText) + " " + source.string() + ": " + opened.error().display()));
  if (!*opened)
    return fail(AppError::message(std::string(kImageUnreadableText) + " " + shown + ": " + os_error_text(ENOENT)));
  base::FileWithin& file = **opened;
  struct stat st {};
  if (::fstat(file.fd.get(), &st) != 0)
    return fail(
        AppError::message(std::string(kImageUnreadableText) + " " + file.path.string() + ": " + os_error_text(errno)));
  auto bytes = base::read_opened_state_file(file.fd.get(), file.path, kPictureReadLimit);
  if (!bytes)
    return fail(AppError::message(std::string(kImageUnopenableText) + " " + file.path.string() + ": " +
                                  bytes.error().display()));
  const std::uint64_t mtime = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
                              static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
  return Picture{std::move(*bytes), std::move(file.path), mtime};
}

// A picture larger than the codec converts, refused before its pixels are read.
AppError too_many_pixels(const std::string& shown, const PngConversion& converted) {
  return AppError::message(fmt::format("{}: {} ({}x{} > {})", kPictureTooManyPixelsText, shown, converted.width,
                                       converted.height, converted.pixel_limit));
}

Result<fs::path> convert_to_cache(const ImageCodec& codec, const fs::path& project_dir, const Picture& picture) {
  const std::string shown = picture.path.string();
  const PngConversion converted = codec.fit_to_png(picture.bytes, kMaxSide);
  switch (converted.failure) {
    case PngConversion::Failure::none: break;
    case PngConversion::Failure::unknown_format:
      return fail(AppError::message(std::string(kImageFormatUnknownText) + " " + shown + ": " + converted.text));
    case PngConversion::Failure::undecodable:
      return fail(AppError::message(std::string(kImageUnparsableText) + " " + shown + ": " + converted.text));
    case PngConversion::Failure::too_many_pixels: return fail(too_many_pixels(shown, converted));
    case PngConversion::Failure::unencodable:
      return fail(AppError::message(std::string(kImageUnconvertibleText) + " " + shown + ": " + converted.text));
  }

  constexpr std::string_view kCacheFolder = ".mirevak/tmp/codex-images";
  auto made = base::make_folder_within(project_dir, kCacheFolder);
  if (!made) {
    const std::string folder = (project_dir / kCacheFolder).string();
    return fail(
        AppError::message(std::string(kImageCacheFolderFailedText) + " " + folder + ": " + made.error().display()));
  }
  const std::string name = cache_name(picture);
  // The folder's path as walked is canonical already; resolving the written
  // file by path again could follow a link swapped in meanwhile.
  const fs::path target = made->path / name;
  if (auto written = base::atomic_write_at(made->fd.get(), name, target, converted.png, 0600); !written) {
    return fail(AppError::message(std::string(kImageCacheWriteFailedText) + " " + target.string() + ": " +
                                  written.error().display()));
  }
  return target;
}

Result<Json> image_item(const fs::path& project_dir, const CodexChatAttachment& attachment) {
  std::error_code ec;
  const fs::path project = fs::canonical(project_dir, ec);
  if (ec) return fail(AppError::message(std::string(kImageProjectUnreadableText) + ": " + os_error_text(ec)));
  const std::string trimmed(base::trim_unicode(attachment.path));
  if (base::has_nul(trimmed)) return fail(AppError::invalid_input(std::string(base::kNulInPathText)));
  fs::path path(trimmed);
  if (path.is_relative()) path = project_dir / path;
  const fs::path source = fs::canonical(path, ec);
  if (ec) return fail(AppError::message(std::string(kImageUnreadableText) + " " + trimmed + ": " + os_error_text(ec)));
  const Picture picture = MV_TRY(read_picture(project, source, trimmed));

  const ImageCodec& codec = *MV_TRY(image_codec());
  const std::string ext = lowered_extension(picture.path);
  if (picture.bytes.size() <= kPassThroughBytes && (ext == "jpeg" || ext == "jpg" || ext == "png")) {
    if (auto dims = codec.header_size(picture.bytes); dims && dims->first <= kMaxSide && dims->second <= kMaxSide) {
      return Json{{"type", "localImage"}, {"path", picture.path.string()}};
    }
  }
  const fs::path cached = MV_TRY(convert_to_cache(codec, project_dir, picture));
  return Json{{"type", "localImage"}, {"path", cached.string()}};
}

}  // namespace

Result<std::vector<Json>> cache_image_attachment(const fs::path& project_dir,
                                                 const std::vector<CodexChatAttachment>& attachments) {
  std::vector<Json> items;
  for (const auto& attachment : attachments) {
    if (attachment.isDirectory.value_or(false) || !is_codex_image_path(attachment.path)) continue;
    items.push_back(MV_TRY(image_item(project_dir, attachment)));
  }
  return items;
}

}  // namespace mirevak::agent

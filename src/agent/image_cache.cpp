// Image attachments as image inputs of a turn. Small PNG and JPEG files go
// by their own path; everything else is decoded, scaled down to fit within
// 1,536 x 1,536 (Lanczos3) and written as a PNG copy into the project's
// image cache under a name derived from the source's path, size and time.
#include <sys/stat.h>

#include <fstream>

#include <fmt/format.h>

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
std::string cache_name(const fs::path& source, std::uintmax_t size) {
  struct stat st {};
  std::uint64_t mtime = 0;
  if (::stat(source.c_str(), &st) == 0) {
    mtime = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
            static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
  }
  std::string bytes = source.string();
  bytes.push_back(static_cast<char>(0xff));
  append_le64(bytes, size);
  append_le64(bytes, mtime);
  return fmt::format("{:016x}.png", siphash13(bytes));
}

Result<fs::path> convert_to_cache(const ImageCodec& codec, const fs::path& project_dir, const fs::path& source,
                                  std::uintmax_t size) {
  const std::string shown = source.string();
  {
    std::ifstream probe(source, std::ios::binary);
    if (!probe) return fail(AppError::message("无法打开图片附件 " + shown + ": " + os_error_text(errno)));
  }
  const PngConversion converted = codec.fit_to_png(source.string(), kMaxSide);
  switch (converted.failure) {
    case PngConversion::Failure::none: break;
    case PngConversion::Failure::unknown_format:
      return fail(AppError::message("无法识别图片附件格式 " + shown + ": " + converted.text));
    case PngConversion::Failure::undecodable:
      return fail(AppError::message("无法解析图片附件 " + shown + ": " + converted.text));
    case PngConversion::Failure::unencodable:
      return fail(AppError::message("无法转换图片附件 " + shown + ": " + converted.text));
  }

  constexpr std::string_view kCacheFolder = ".mirevak/tmp/codex-images";
  auto made = base::make_folder_within(project_dir, kCacheFolder);
  if (!made) {
    const std::string folder = (project_dir / kCacheFolder).string();
    return fail(AppError::message("无法创建 Codex 图片缓存目录 " + folder + ": " + made.error().display()));
  }
  const std::string name = cache_name(source, size);
  const fs::path target = made->path / name;
  if (auto written = base::atomic_write_at(made->fd.get(), name, target, converted.png, 0600); !written) {
    return fail(AppError::message("无法写入 Codex 图片缓存 " + target.string() + ": " + written.error().display()));
  }
  std::error_code ec;
  auto canonical = fs::canonical(target, ec);
  if (ec) return fail(AppError::message("无法读取 Codex 图片缓存 " + target.string() + ": " + os_error_text(ec)));
  return canonical;
}

Result<Json> image_item(const fs::path& project_dir, const CodexChatAttachment& attachment) {
  std::error_code ec;
  const fs::path project = fs::canonical(project_dir, ec);
  if (ec) return fail(AppError::message("无法读取项目目录用于图片附件: " + os_error_text(ec)));
  const std::string trimmed(base::trim_unicode(attachment.path));
  if (base::has_nul(trimmed)) return fail(AppError::invalid_input(std::string(base::kNulInPathText)));
  fs::path path(trimmed);
  if (path.is_relative()) path = project_dir / path;
  const fs::path source = fs::canonical(path, ec);
  if (ec) return fail(AppError::message("无法读取图片附件 " + trimmed + ": " + os_error_text(ec)));
  if (!base::is_within(project, source)) return fail(AppError::message("图片附件必须位于当前项目目录内"));
  const auto size = fs::file_size(source, ec);
  if (ec) return fail(AppError::message("无法读取图片附件 " + source.string() + ": " + os_error_text(ec)));

  const ImageCodec& codec = *MV_TRY(image_codec());
  const std::string ext = lowered_extension(source);
  if (size <= kPassThroughBytes && (ext == "jpeg" || ext == "jpg" || ext == "png")) {
    if (auto dims = codec.header_size(source.string()); dims && dims->first <= kMaxSide && dims->second <= kMaxSide) {
      return Json{{"type", "localImage"}, {"path", source.string()}};
    }
  }
  const fs::path cached = MV_TRY(convert_to_cache(codec, project_dir, source, size));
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

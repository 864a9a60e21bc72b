/*
 * Opens one project file and turns it into what the viewer shows. read_workspace_file_preview
 * resolves the path, opens it below the root and hands the descriptor to preview_of_open_file,
 * which chooses a docx, media or text branch by the file name's extension. Type, size, times and
 * bytes all come from that one descriptor. The first bytes matter only for the type inside a media
 * file's data URL.
 */
#include "projects/workspace_preview.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/base64.h"
#include "base/files_within.h"
#include "base/fs.h"
#include "base/text.h"
#include "projects/file_info.h"
#include "projects/project_paths.h"
#include "projects/project_refusals.h"

namespace mirevak::projects {

namespace fs = std::filesystem;

namespace {

struct KindRow {
  std::string_view extension, kind, mime;
};

// Extensions are compared in lower case without the dot, so new rows must be written that way; a
// further row also needs the stated count raised, or it does not compile.
constexpr std::array<KindRow, 22> kKinds = {{
    {"docx", "docx", ""},
    {"png", "image", "image/png"},
    {"jpg", "image", "image/jpeg"},
    {"jpeg", "image", "image/jpeg"},
    {"gif", "image", "image/gif"},
    {"bmp", "image", "image/bmp"},
    {"webp", "image", "image/webp"},
    {"avif", "image", "image/avif"},
    {"svg", "image", "image/svg+xml"},
    {"ico", "image", "image/x-icon"},
    {"mp4", "video", "video/mp4"},
    {"m4v", "video", "video/mp4"},
    {"mov", "video", "video/quicktime"},
    {"webm", "video", "video/webm"},
    {"mp3", "audio", "audio/mpeg"},
    {"wav", "audio", "audio/wav"},
    {"ogg", "audio", "audio/ogg"},
    {"opus", "audio", "audio/ogg"},
    {"m4a", "audio", "audio/mp4"},
    {"aac", "audio", "audio/aac"},
    {"flac", "audio", "audio/flac"},
    {"weba", "audio", "audio/webm"},
}};

std::string_view sniffed_mime(std::string_view bytes) {
  auto starts = [&](std::string_view magic) { return bytes.starts_with(magic); };
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  // WAV files start with "RIFF" as well, so bytes 8 to 11 decide; the size test keeps substr
  // within the bytes.
  if (bytes.size() >= 12 && starts("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp") return "video/mp4";
  return {};
}

std::uint64_t text_limit(TextLimit limit) {
  return limit == TextLimit::Preview ? kTextPreviewLimit : base::kProjectDocumentLimit;
}

AppError too_large(TextLimit limit = TextLimit::Preview) {
  return AppError::invalid_input(
      std::string(limit == TextLimit::Preview ? kTooLargeToPreviewText : kDocumentTooLargeText));
}

}  // namespace

// Takes a bare name, not a path, where a folder's dot could be found instead. "a.b.PNG" gives
// image and "image/png"; ".png", "notes." and unknown extensions give text.
PreviewKind preview_kind_of(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size()) return {"text", ""};
  const std::string_view extension = file_name.substr(dot + 1);
  if (!base::is_valid_utf8(extension)) return {"text", ""};
  const std::string lowered = base::to_lower(extension);
  for (const KindRow& row : kKinds) {
    if (row.extension == lowered) return {row.kind, row.mime};
  }
  return {"text", ""};
}

Result<std::optional<std::string>> media_data_url(int fd, const fs::path& file, std::uint64_t size,
                                                  std::string_view fallback_mime) {
  // Too large is an answer without a URL, not a failure. The read below is capped again because
  // the file may have grown since `size` was taken.
  if (size > kMediaDataUrlLimit) return std::optional<std::string>();
  const std::string bytes = MV_TRY(base::read_opened_state_file(fd, file, kMediaDataUrlLimit));
  std::string_view mime = sniffed_mime(bytes);
  if (mime.empty()) mime = fallback_mime;
  // Base64 adds a third: a file at the limit of 33,554,432 bytes makes 44,739,244 characters.
  return std::optional<std::string>("data:" + std::string(mime) + ";base64," + base::encode_base64(bytes));
}

Result<WorkspaceFilePreview> read_workspace_file_preview(const fs::path& project_dir, std::string_view path,
                                                         TextLimit limit) {
  const fs::path root = MV_TRY(canonicalize_path(project_dir));
  const fs::path resolved = MV_TRY(resolve_workspace_path(root, path));
  const std::string relative = MV_TRY(relative_path_in_project(root, resolved));
  // The answer is shown to the user as it is: a failure names the file by
  // its place in the project, not by where the project lies on disk.
  const auto named_in_project = [&relative](AppError error) {
    if (error.kind == AppError::Kind::Io) error.path = relative;
    return error;
  };
  // Read through descriptors from the root: the file read is the one that
  // was checked, whatever is renamed or linked on the way meanwhile.
  auto opened = base::open_file_within(root, relative);
  if (!opened) return fail(named_in_project(std::move(opened.error())));
  // The open can succeed and still hold no file; that case is turned into ENOENT here.
  if (!*opened) return fail(io_error_at(relative, ENOENT));
  auto preview = preview_of_open_file(root, (*opened)->fd.get(), (*opened)->path, limit);
  if (!preview) return fail(named_in_project(std::move(preview.error())));
  return preview;
}

Result<WorkspaceFilePreview> preview_of_open_file(const fs::path& root, int fd, const fs::path& file, TextLimit limit) {
  const FileInfo info = MV_TRY(open_file_info(fd, file));
  // Judged before any read, so a folder or pipe is refused whatever its name ends in.
  if (!info.is_regular) return fail(AppError::invalid_input(std::string(kNotAFileText)));

  WorkspaceFilePreview preview;
  const PreviewKind kind = preview_kind_of(file.filename().native());
  preview.previewKind = std::string(kind.kind);
  if (kind.kind == "docx") {
    if (info.size > kDocxPreviewLimit) return fail(too_large());
    preview.content = MV_TRY(docx_body_text(MV_TRY(base::read_opened_state_file(fd, file, kDocxPreviewLimit))));
  } else if (kind.kind != "text") {
    // Above the limit this stays unset, while path and type are still given. mimeType goes by the
    // name, the URL by the bytes first: a PNG named "a.jpg" has "image/jpeg" in mimeType and
    // "image/png" in the URL.
    preview.mediaDataUrl = MV_TRY(media_data_url(fd, file, info.size, kind.mime));
    preview.mediaPath = path_text(file);
    preview.mimeType = std::string(kind.mime);
  } else {
    const std::uint64_t most = text_limit(limit);
    if (info.size > most) return fail(too_large(limit));
    auto read = base::read_opened_state_file(fd, file, most);
    if (!read) return fail(info.size <= most ? too_large(limit) : std::move(read.error()));  // it grew
    std::string bytes = std::move(*read);
    // This also refuses UTF-16 text, whose ASCII characters carry zero bytes. An empty file passes
    // and is editable.
    if (bytes.find('\0') != std::string::npos) return fail(AppError::invalid_input(std::string(kBinaryFileText)));
    // Taken from the raw bytes, before they are moved into `content` or replaced by lossy text.
    preview.version = base::content_version(bytes);
    if (base::is_valid_utf8(bytes)) {
      preview.content = std::move(bytes);
      preview.editable = true;
    } else {
      // A document is parsed and written back whole, so it is refused. Any
      // other text (Latin-1, GBK) is shown with U+FFFD for what cannot be
      // read, and never edited: saving the replacements would destroy the
      // bytes behind them.
      if (limit == TextLimit::Document) return fail(AppError::invalid_input(std::string(kNotUtf8Text)));
      preview.content = base::lossy_utf8(bytes);
      preview.notUtf8 = true;
    }
  }
  preview.path = MV_TRY(relative_path_in_project(root, file));
  // Size and times are those taken before the read, not after it.
  preview.size = info.size;
  preview.createdAt = file_created_text(info);
  preview.modifiedAt = file_modified_text(info);
  return preview;
}

// Has no error to return, since write_workspace_file answers with it once the save is done.
// Without a relative path it falls back to the bare file name; a descriptor of -1 or unreadable
// info leaves size 0 and the times empty.
WorkspaceFilePreview preview_without_content(const fs::path& root, int fd, const fs::path& file) {
  WorkspaceFilePreview preview;
  preview.previewKind = std::string(preview_kind_of(file.filename().native()).kind);
  preview.path = relative_path_in_project(root, file).value_or(path_text(file.filename()));
  if (fd < 0) return preview;
  if (const auto info = open_file_info(fd, file)) {
    preview.size = info->size;
    preview.createdAt = file_created_text(*info);
    preview.modifiedAt = file_modified_text(*info);
  }
  return preview;
}

}  // namespace mirevak::projects

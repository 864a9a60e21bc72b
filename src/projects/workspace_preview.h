#pragma once
// A workspace file prepared for the page's viewer: the text of a text file
// (editable when it is UTF-8), the plain text of a Word document, or a media file's path,
// type and (up to 32 MiB) its bytes as a "data:" URL.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "records/record.h"

namespace mirevak::projects {

struct WorkspaceFilePreview {
  std::string path;
  std::string content;
  std::uint64_t size = 0;
  std::string createdAt;
  std::string modifiedAt;
  std::string previewKind;  // "text", "docx", "image", "audio" or "video"
  bool editable = false;
  std::optional<std::string> mediaPath;
  std::optional<std::string> mediaDataUrl;
  std::optional<std::string> mimeType;
  // Set (true) for a text file whose bytes are not UTF-8: `content` shows
  // each ill-formed sequence as U+FFFD and the file is not editable.
  std::optional<bool> notUtf8;
  // Text files only: the version of the bytes read (base::content_version),
  // which a write hands back to replace the file only while it still holds them.
  std::optional<std::string> version;

  bool operator==(const WorkspaceFilePreview&) const = default;
};

inline constexpr std::uint64_t kTextPreviewLimit = 262'144;
inline constexpr std::uint64_t kDocxPreviewLimit = 10'485'760;
inline constexpr std::uint64_t kMediaDataUrlLimit = 33'554'432;

// How much text a read takes: a preview for the viewer (kTextPreviewLimit),
// or a project document the page reads whole to work with (its settings,
// canvases and records, up to base::kProjectDocumentLimit).
enum class TextLimit { Preview, Document };

// The preview kind and, for media, the MIME type of a file name's extension
// (after the last "."; a leading dot alone is none), lower-cased.
struct PreviewKind {
  std::string_view kind;  // "text" when the extension is not known
  std::string_view mime;  // empty for text and docx
};
PreviewKind preview_kind_of(std::string_view file_name);

Result<WorkspaceFilePreview> read_workspace_file_preview(const std::filesystem::path& project_dir,
                                                         std::string_view path, TextLimit limit = TextLimit::Preview);

// The preview of the open file `fd`, which stands at `file` below the
// canonical `root` (read without blocking).
Result<WorkspaceFilePreview> preview_of_open_file(const std::filesystem::path& root, int fd,
                                                  const std::filesystem::path& file,
                                                  TextLimit limit = TextLimit::Preview);

// What is known of the file `file` (open as `fd`, or -1) without its
// content: not editable, no text, no version.
WorkspaceFilePreview preview_without_content(const std::filesystem::path& root, int fd,
                                             const std::filesystem::path& file);

// "data:<type>;base64,<bytes>" of the open file `fd` (named `file`), the
// type sniffed from the first bytes when they show one, else
// `fallback_mime`; none above 32 MiB (not read then).
Result<std::optional<std::string>> media_data_url(int fd, const std::filesystem::path& file, std::uint64_t size,
                                                  std::string_view fallback_mime);

// The plain text of a DOCX file's body (the file's bytes): paragraphs,
// breaks and table cells as line breaks and tabs.
Result<std::string> docx_body_text(const std::string& bytes);

}  // namespace mirevak::projects

namespace mirevak::records {

template <>
struct RecordInfo<projects::WorkspaceFilePreview> {
  using R = projects::WorkspaceFilePreview;
  static constexpr std::string_view name = "WorkspaceFilePreview";
  static constexpr auto fields = std::tuple{
      required("path", &R::path),
      required("content", &R::content),
      required("size", &R::size),
      required("createdAt", &R::createdAt),
      required("modifiedAt", &R::modifiedAt),
      required("previewKind", &R::previewKind),
      required("editable", &R::editable),
      optional("mediaPath", &R::mediaPath).omit_when_empty(),
      optional("mediaDataUrl", &R::mediaDataUrl).omit_when_empty(),
      optional("mimeType", &R::mimeType).omit_when_empty(),
      optional("notUtf8", &R::notUtf8).omit_when_empty(),
      optional("version", &R::version).omit_when_empty(),
  };
};

}  // namespace mirevak::records

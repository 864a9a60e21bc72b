/*
 * Turns a turn's attachments into numbered text lines and appends them to the prompt.
 * render_media_references lists all attachments first and then repeats those whose path is not a
 * Codex image, with numbering starting over in the second list. Two separate tests decide what an
 * image is: the printed label uses the wide extension table, the second list the five extensions
 * of is_codex_image_path. A "logo.svg" is therefore labelled image and still appears among the
 * non-image files.
 */
#include "agent/attachments.h"

#include <algorithm>
#include <map>

#include "base/text.h"

namespace mirevak::agent {

namespace {

// Empty for names without a usable extension: ".bashrc", "notes." and "a.tar_gz" all give none.
// The limit of 8 just fits "markdown", the longest key in the table below, so a longer key would
// need a higher limit.
std::string lowered_extension(std::string_view segment) {
  const auto dot = segment.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  auto ext = segment.substr(dot + 1);
  if (ext.empty() || ext.size() > 8) return {};
  for (char c : ext) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return {};
  }
  return base::ascii_lowercase(ext);
}

std::string_view kind_of_extension(std::string_view ext) {
  static const std::map<std::string_view, std::string_view> kKinds = {
      {"bmp", "image"},  {"gif", "image"},  {"ico", "image"},     {"jpg", "image"}, {"png", "image"}, {"svg", "image"},
      {"avif", "image"}, {"jpeg", "image"}, {"webp", "image"},    {"m4v", "video"}, {"mov", "video"}, {"mp4", "video"},
      {"webm", "video"}, {"aac", "audio"},  {"m4a", "audio"},     {"mp3", "audio"}, {"ogg", "audio"}, {"wav", "audio"},
      {"flac", "audio"}, {"opus", "audio"}, {"weba", "audio"},    {"js", "text"},   {"md", "text"},   {"ts", "text"},
      {"csv", "text"},   {"css", "text"},   {"htm", "text"},      {"jsx", "text"},  {"log", "text"},  {"rtf", "text"},
      {"tsx", "text"},   {"txt", "text"},   {"xml", "text"},      {"yml", "text"},  {"docx", "text"}, {"html", "text"},
      {"json", "text"},  {"yaml", "text"},  {"markdown", "text"},
  };
  auto it = kKinds.find(ext);
  return it == kKinds.end() ? std::string_view() : it->second;
}

std::string raw_kind(const CodexChatAttachment& attachment) {
  if (attachment.isDirectory.value_or(false)) return "folder";
  std::string_view source = base::trim_unicode(attachment.name);
  // The path is consulted only when the name is blank; a name without a known extension does not
  // fall back to it.
  if (source.empty()) source = base::trim_unicode(attachment.path);
  while (!source.empty() && source.front() == '<') source.remove_prefix(1);
  while (!source.empty() && source.back() == '>') source.remove_suffix(1);
  // The last non-empty segment between "/" and "\" separators.
  std::string_view segment;
  std::size_t start = 0;
  // Runs one step past the end so that the last segment is closed too. Empty segments are skipped,
  // so "docs/a.png/" gives "a.png".
  for (std::size_t i = 0; i <= source.size(); ++i) {
    if (i == source.size() || source[i] == '/' || source[i] == '\\') {
      if (i > start) segment = source.substr(start, i - start);
      start = i + 1;
    }
  }
  // Drops a query or fragment, so "a.png?v=2" is still recognised by its extension.
  if (auto cut = segment.find_first_of("?#"); cut != std::string_view::npos) segment = segment.substr(0, cut);
  auto kind = kind_of_extension(lowered_extension(segment));
  if (!kind.empty()) return std::string(kind);
  return attachment.thumbnailUrl ? "image" : "file";
}

}  // namespace

bool is_codex_image_path(std::string_view path) {
  // Looks for the dot only after the last separator, so a folder named "a.png" does not make
  // "a.png/readme" an image.
  const auto slash = path.find_last_of("/\\");
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = base::ascii_lowercase(name.substr(dot + 1));
  return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "webp" || ext == "gif";
}

std::string render_attachment_list(const std::vector<CodexChatAttachment>& attachments) {
  std::map<std::string, int> counts;
  std::string text;
  for (const auto& attachment : attachments) {
    const std::string kind = raw_kind(attachment);
    // Each kind counts on its own from 1: an image, a video and another image become @image1,
    // @video1 and @image2.
    const int n = ++counts[kind];
    const std::string printed = kind == "text" ? "file" : kind;
    std::string_view shown = attachment.path;
    if (attachment.externalPath) {
      auto external = base::trim_unicode(*attachment.externalPath);
      // A blank external path leaves the attachment's own path in the line.
      if (!external.empty()) shown = external;
    }
    if (!text.empty()) text += '\n';
    text += "- @" + printed + std::to_string(n) + " " + attachment.name + ": " + std::string(shown);
    if (attachment.mode && *attachment.mode == "external_reference") text += " (external reference)";
  }
  return text;
}

std::string render_media_references(std::string_view prompt, const std::vector<CodexChatAttachment>& attachments) {
  // A prompt that already carries the header comes back unchanged, so rendering it twice does not
  // add a second block.
  if (attachments.empty() || prompt.find(kMediaReferencesHeader) != std::string_view::npos) {
    return std::string(prompt);
  }
  std::vector<CodexChatAttachment> non_images;
  std::copy_if(attachments.begin(), attachments.end(), std::back_inserter(non_images),
               [](const CodexChatAttachment& a) { return !is_codex_image_path(a.path); });
  std::string text(prompt);
  text += "\n\n";
  text += kMediaReferencesHeader;
  text += "\n";
  text += render_attachment_list(attachments);
  if (!non_images.empty()) text += "\n\nNon-image workspace files:\n" + render_attachment_list(non_images);
  return text;
}

}  // namespace mirevak::agent

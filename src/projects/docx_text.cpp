// The plain text of a Word document: the body part "word/document.xml" of
// the ZIP archive, read as XML, keeping the character data of text ("t")
// elements and turning paragraphs, breaks and table cells into line breaks
// and tabs.

#include <algorithm>
#include <memory>
#include <pugixml.hpp>
#include <string_view>

#include "base/archive_library.h"
#include "base/fs.h"
#include "base/text.h"
#include "projects/project_paths.h"
#include "projects/project_refusals.h"
#include "projects/workspace_preview.h"

namespace mirevak::projects {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBodyPart = "word/document.xml";
// A small archive can inflate to a huge body; past this it is not shown.
constexpr std::size_t kBodyLimit = 64u << 20;

AppError docx_error(std::string_view text) { return AppError::invalid_input(std::string(text)); }

struct ArchiveCloser {
  const base::ArchiveLibrary* la;
  void operator()(archive* a) const { la->archive_read_free(a); }
};

// The body part's bytes, or the error the preview answers.
Result<std::string> read_body_part(const std::string& bytes) {
  const base::ArchiveLibrary* la = MV_TRY(base::archive_library());
  std::unique_ptr<archive, ArchiveCloser> zip(la->archive_read_new(), ArchiveCloser{la});
  la->archive_read_support_format_zip(zip.get());
  if (la->archive_read_open_memory(zip.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return fail(docx_error(kDocxUnopenableText));
  archive_entry* entry = nullptr;
  while (true) {
    const int next = la->archive_read_next_header(zip.get(), &entry);
    if (next == ARCHIVE_EOF) return fail(docx_error(kDocxNoBodyText));
    if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
      // Not even one entry: the bytes are no ZIP archive.
      if (la->archive_file_count(zip.get()) == 0) return fail(docx_error(kDocxUnopenableText));
      return fail(docx_error(kDocxNoBodyText));
    }
    const char* name = la->archive_entry_pathname(entry);
    if (name != nullptr && std::string_view(name) == kBodyPart) break;
  }
  std::string body;
  char buffer[65536];
  while (true) {
    const la_ssize_t n = la->archive_read_data(zip.get(), buffer, sizeof buffer);
    if (n < 0) return fail(docx_error(kDocxBodyNotUtf8Text));
    if (n == 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
    if (body.size() > kBodyLimit) return fail(docx_error(kTooLargeToPreviewText));
  }
  if (!base::is_valid_utf8(body)) return fail(docx_error(kDocxBodyNotUtf8Text));
  return body;
}

std::string_view local_name(std::string_view qualified) {
  const std::size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

void apply_docx_element(std::string& buffer, std::string_view local) {
  if (local == "p" || local == "br" || local == "cr") {
    ensure_trailing_newline(buffer);
  } else if (local == "tc") {
    if (buffer.empty() || (buffer.back() != '\t' && buffer.back() != '\n')) buffer += '\t';
  } else if (local == "tab") {
    buffer += '\t';
  }
}

// Walks the elements in document order as a stream of start tags, text and
// end tags would arrive: the text flag is set by a "t" start tag and
// cleared by any "t" end tag.
void collect_text(const pugi::xml_node& node, std::string& buffer, bool& in_text) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata) {
      if (in_text) buffer += child.value();
    } else if (child.type() == pugi::node_element) {
      const std::string_view local = local_name(child.name());
      if (local == "t" && child.first_child()) in_text = true;
      apply_docx_element(buffer, local);
      collect_text(child, buffer, in_text);
      if (local == "t" && child.first_child()) in_text = false;
    }
  }
}

std::string_view trim_end(std::string_view line) {
  const std::string_view trimmed = base::trim_unicode(line);
  if (trimmed.empty()) return {};
  return line.substr(0, static_cast<std::size_t>(trimmed.data() + trimmed.size() - line.data()));
}

// Trailing white space off every line, then the whole text trimmed.
std::string tidy_lines(std::string_view buffer) {
  std::string out;
  while (!buffer.empty()) {
    const std::size_t end = std::min(buffer.find('\n'), buffer.size());
    out.append(trim_end(buffer.substr(0, end)));
    if (end < buffer.size()) out += '\n';
    buffer.remove_prefix(std::min(end + 1, buffer.size()));
  }
  return std::string(base::trim_unicode(out));
}

}  // namespace

Result<std::string> docx_body_text(const std::string& bytes) {
  const std::string body = MV_TRY(read_body_part(bytes));
  pugi::xml_document document;
  const unsigned options = pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata;
  const pugi::xml_parse_result parsed = document.load_buffer(body.data(), body.size(), options, pugi::encoding_utf8);
  if (!parsed) return fail(docx_error(kDocxBodyUnparsableText));
  std::string buffer;
  bool in_text = false;
  collect_text(document, buffer, in_text);
  return tidy_lines(buffer);
}

}  // namespace mirevak::projects

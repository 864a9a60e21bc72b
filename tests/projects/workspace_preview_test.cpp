/*
 * Exercises the read-only side of a project's files: how a file is turned into a preview as text,
 * media or DOCX, and how metadata is read for a path anywhere on disk. The WorkspacePreview
 * fixture keeps a project under a temporary folder; its helpers write bytes under a chosen name
 * and read them back through read_workspace_file_preview, so name, size and content can be varied
 * apart. DOCX inputs are built in memory, zip_of packing the XML that docx_body wraps. Refusals
 * are compared as the exact text a user would see.
 */
#include "projects/workspace_preview.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "base/base64.h"
#include "base/files_within.h"
#include "project_test_support.h"
#include "projects/local_file_metadata.h"

namespace mirevak::projects {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// A ZIP archive holding the given entries.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  // The archive is written into a fixed 1 MiB buffer, so the packed entries and their headers must
  // fit in it.
  std::string out(1 << 20, '\0');
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& [name, bytes] : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    // The entry is declared with its exact byte count before its header goes out; the data written
    // next must match it.
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  // Closing writes the ZIP's central directory, so used is final only after it; cutting the buffer
  // earlier would lose the end of the archive.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

std::string docx_body(const std::string& inner) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
         inner + "</w:body></w:document>";
}

class WorkspacePreview : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path root = tmp / "p";

  // The fixture never creates root, so this relies on write_file to make the folders on the way.
  Result<WorkspaceFilePreview> preview_of(const std::string& name, const std::string& bytes) {
    write_file(root / name, bytes);
    return read_workspace_file_preview(root, name);
  }
  // A failed preview comes back as its error text, so a mismatch in a comparison shows the reason
  // instead of ending the test.
  std::string docx_text_of(const std::string& inner) {
    auto preview = preview_of("d.docx", zip_of({{"word/document.xml", docx_body(inner)}}));
    return preview ? preview->content : preview.error().display();
  }
};

TEST_F(WorkspacePreview, TextFilesWithinTheirLimit) {
  // An extension in capitals, no extension at all, a known one and a dotfile are all read as text.
  for (const char* name : {"notes.TXT", "README", "data.csv", ".env"}) {
    const auto preview = must(preview_of(name, "héllo\n"));
    EXPECT_EQ(preview.previewKind, "text") << name;
    EXPECT_TRUE(preview.editable);
    EXPECT_EQ(preview.content, "héllo\n");
    // The size counts bytes, not characters: é takes two in UTF-8, so 1 + 2 + 3 + 1 for the
    // newline gives 7.
    EXPECT_EQ(preview.size, 7u);
    EXPECT_EQ(preview.path, name);
    EXPECT_FALSE(preview.mimeType);
  }
  // The limit is inclusive: a file of exactly that size is shown, one byte more is refused.
  EXPECT_EQ(must(preview_of("max.txt", std::string(kTextPreviewLimit, 'a'))).size, kTextPreviewLimit);
  EXPECT_EQ(error_text(preview_of("big.txt", std::string(kTextPreviewLimit + 1, 'a'))), "无效输入: 文件过大，无法预览");
  // The size test comes before the content is looked at.
  EXPECT_EQ(error_text(preview_of("big.bin", std::string(std::size_t{300} * 1024, '\0'))),
            "无效输入: 文件过大，无法预览");
  // The explicit length keeps the NUL bytes; built from the bare literal the string would end
  // after "a" and pass as text.
  EXPECT_EQ(error_text(preview_of("utf16.txt", std::string("a\0b\0", 4))), "无效输入: 二进制文件无法预览");
  // A lone 0xE9 is é in Latin-1 but not valid UTF-8. It is shown as U+FFFD and cannot be edited,
  // since saving the shown text would replace the original byte.
  const auto latin1 = must(preview_of("latin1.txt", "caf\xE9"));
  EXPECT_EQ(latin1.content, "caf\uFFFD");
  EXPECT_FALSE(latin1.editable);
  EXPECT_EQ(latin1.notUtf8, true);
  // Read as a project document, the same file is refused outright instead of being shown with a
  // replacement character.
  EXPECT_EQ(error_text(read_workspace_file_preview(root, "latin1.txt", TextLimit::Document)),
            "无效输入: 文件不是 UTF-8 文本");
  fs::create_directories(root / "folder.txt");
  EXPECT_EQ(error_text(read_workspace_file_preview(root, "folder.txt")), "无效输入: 路径不是文件");
}

// A project document the page reads whole (its settings, say) is held to
// the document limit, not to the viewer's; above it the refusal says so.
TEST_F(WorkspacePreview, DocumentsWithinTheDocumentLimit) {
  // A little over 300 KiB: too large for the viewer, as the second read below shows, but within
  // the document limit.
  const std::string settings = "{\"notes\": \"" + std::string(300 * 1024, 'a') + "\"}\n";
  write_file(root / ".mirevak/project.json", settings);
  const auto document = must(read_workspace_file_preview(root, ".mirevak/project.json", TextLimit::Document));
  EXPECT_EQ(document.content, settings);
  EXPECT_TRUE(document.editable);
  EXPECT_TRUE(document.version);
  EXPECT_EQ(error_text(read_workspace_file_preview(root, ".mirevak/project.json")), "无效输入: 文件过大，无法预览");
  write_file(root / "huge.json", "");
  // Growing an empty file sets its size without writing 32 MiB of data.
  fs::resize_file(root / "huge.json", base::kProjectDocumentLimit + 1);
  EXPECT_EQ(error_text(read_workspace_file_preview(root, "huge.json", TextLimit::Document)),
            "无效输入: 项目文档超过 32 MiB，无法读取");
}

TEST_F(WorkspacePreview, MediaTypeFromTheExtensionAndDataUrlFromTheBytes) {
  const std::string png("\x89PNG\r\n\x1A\nrest", 12);
  // The name says JPEG and the bytes say PNG, so the two sources of the type can be told apart:
  // mimeType follows the name, the data URL the bytes.
  auto preview = must(preview_of("x.JPG", png));
  EXPECT_EQ(preview.previewKind, "image");
  EXPECT_EQ(preview.mimeType, "image/jpeg");
  EXPECT_EQ(preview.mediaDataUrl, "data:image/png;base64," + base::encode_base64(png));
  EXPECT_EQ(preview.mediaPath, (root / "x.JPG").string());
  EXPECT_EQ(preview.content, "");
  EXPECT_FALSE(preview.editable);

  // The literal is split because "f" is a hex digit and would be read as part of the \x20 escape.
  // The length of 14 is 4 size bytes, "ftyp", "M4A " and two NULs, which would otherwise end the
  // string.
  preview = must(preview_of("a.m4a", std::string("\0\0\0\x20"
                                                 "ftypM4A \0\0",
                                                 14)));
  EXPECT_EQ(preview.previewKind, "audio");
  EXPECT_EQ(preview.mimeType, "audio/mp4");
  EXPECT_TRUE(preview.mediaDataUrl->starts_with("data:video/mp4;base64,"));
  // An empty file has no bytes to judge by, yet still gets a URL, with the type its name suggests
  // and an empty payload.
  EXPECT_EQ(must(preview_of("e.png", "")).mediaDataUrl, "data:image/png;base64,");
  EXPECT_EQ(must(preview_of("v.svg", "<svg/>")).mediaDataUrl,
            "data:image/svg+xml;base64," + base::encode_base64("<svg/>"));

  // Above 32 MiB the file is not embedded.
  write_file(root / "big.mp4", "");
  fs::resize_file(root / "big.mp4", kMediaDataUrlLimit + 1);
  preview = must(read_workspace_file_preview(root, "big.mp4"));
  EXPECT_FALSE(preview.mediaDataUrl);
  EXPECT_EQ(preview.mimeType, "video/mp4");
  // An absent optional is left out of the JSON altogether, not written as null.
  const Json written = records::to_json(preview);
  EXPECT_FALSE(written.contains("mediaDataUrl"));
}

TEST_F(WorkspacePreview, DocxText) {
  // The empty paragraph between A and B adds no blank line.
  EXPECT_EQ(docx_text_of("<w:p><w:r><w:t>A</w:t></w:r></w:p><w:p/><w:p><w:r><w:t>B</w:t></w:r></w:p>"), "A\nB");
  EXPECT_EQ(docx_text_of("<w:p><w:r><w:t>Hello</w:t><w:tab/><w:t>World</w:t></w:r></w:p>"), "Hello\tWorld");
  EXPECT_EQ(docx_text_of("<w:p><w:r><w:t>one</w:t><w:br/><w:t>two</w:t></w:r></w:p>"), "one\ntwo");
  // Table cells get no separator of their own; each cell's paragraph simply becomes a line.
  EXPECT_EQ(docx_text_of("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>X</w:t></w:r></w:p></w:tc>"
                         "<w:tc><w:p><w:r><w:t>Y</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"),
            "X\nY");
  // Named and numeric character references are both decoded: &#x4E2D; is 中.
  EXPECT_EQ(docx_text_of("<w:p><w:r><w:t>R&amp;D &#x4E2D;</w:t></w:r></w:p>"), "R&D 中");
  // Field instructions and deleted text are dropped, and the trailing space inside a run's text
  // survives.
  EXPECT_EQ(docx_text_of("<w:p><w:r><w:instrText>FIELD</w:instrText><w:delText>gone</w:delText>"
                         "<w:t xml:space=\"preserve\">kept </w:t><w:t>x</w:t></w:r></w:p>"),
            "kept x");

  const auto preview =
      must(preview_of("d.docx", zip_of({{"word/document.xml", docx_body("<w:p><w:t>z</w:t></w:p>")}})));
  EXPECT_EQ(preview.previewKind, "docx");
  EXPECT_FALSE(preview.editable);
  EXPECT_FALSE(preview.mediaPath);
}

TEST_F(WorkspacePreview, DocxFailures) {
  // Four failures, each one stage further on: not a ZIP, a ZIP without word/document.xml, a body
  // that is not UTF-8, and UTF-8 that is not well-formed XML.
  EXPECT_EQ(error_text(preview_of("t.docx", "plain text")), "无效输入: DOCX 文件无法打开");
  EXPECT_EQ(error_text(preview_of("z.docx", zip_of({{"other.xml", "<a/>"}}))), "无效输入: DOCX 文件缺少正文内容");
  EXPECT_EQ(error_text(preview_of("u.docx", zip_of({{"word/document.xml", "<a>\xFF</a>"}}))),
            "无效输入: DOCX 正文不是 UTF-8 XML");
  EXPECT_EQ(error_text(preview_of("x.docx", zip_of({{"word/document.xml", "<a><b></a>"}}))),
            "无效输入: DOCX 正文 XML 解析失败");
  write_file(root / "huge.docx", "");
  // The file holds only zero bytes and is no ZIP, so getting the size refusal shows that the size
  // is tested before the archive is opened.
  fs::resize_file(root / "huge.docx", kDocxPreviewLimit + 1);
  EXPECT_EQ(error_text(read_workspace_file_preview(root, "huge.docx")), "无效输入: 文件过大，无法预览");
}

TEST(LocalFileMetadata, AnyLocalPath) {
  TempDir tmp;
  write_file(tmp / "a/f.txt", "abc");
  fs::create_symlink(tmp / "a/f.txt", tmp / "link");
  // Both the ".." and the link are resolved, so path and name are those of the target, not of the
  // link that was asked for.
  auto file = must(local_file_metadata((tmp / "a/../link").string()));
  EXPECT_EQ(file.path, (tmp / "a/f.txt").string());
  EXPECT_EQ(file.name, "f.txt");
  EXPECT_EQ(file.size, 3u);
  EXPECT_FALSE(file.isDir);
  EXPECT_TRUE(file.modifiedAt.ends_with("+00:00"));
  auto folder = must(local_file_metadata((tmp / "a").string()));
  EXPECT_TRUE(folder.isDir);
  EXPECT_FALSE(folder.size);
  // The root has no last component to serve as a name, so the whole path stands in for it.
  EXPECT_EQ(must(local_file_metadata("/")).name, "/");
  EXPECT_EQ(error_text(local_file_metadata("")), "无效输入: 文件路径不能为空");
  // Blanks are not trimmed here: three spaces are looked up as a file name, and the system's error
  // is returned with that name in it.
  EXPECT_EQ(error_text(local_file_metadata("   ")), "IO 错误:    : No such file or directory (os error 2)");
}

// A file that cannot be opened is named by its place in the project, never by
// where the project lies on disk: the answer is shown to the user as it is.
TEST_F(WorkspacePreview, AnUnopenableFileIsNamedByItsPlaceInTheProject) {
  fs::create_directories(root / "docs");
  // A Unix socket's file cannot be opened with open(), whatever its permissions, so this holds
  // even when the tests run as root. Binding is enough to create the file.
  const fs::path socket_path = root / "docs" / "live.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, to leave room for the NUL that strcpy adds; a very long temporary path stops
  // the test here.
  ASSERT_LT(socket_path.native().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string message = error_text(read_workspace_file_preview(root, "docs/live.sock", TextLimit::Document));
  ::close(listener);
  EXPECT_NE(message.find("docs/live.sock"), std::string::npos) << message;
  EXPECT_EQ(message.find(tmp.path().string()), std::string::npos) << message;
}

}  // namespace
}  // namespace mirevak::projects

// Image attachments as image inputs of a turn: which files go by their own
// path, which are converted into the project's image cache (and under what
// name), and which are refused.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "agent/attachments.h"
#include "agent/test_pictures.h"
#include "app/temp_home.h"

namespace mirevak::agent {
namespace {

namespace fs = std::filesystem;

using ::mirevak::test::size_of;
using ::mirevak::test::write_image;

CodexChatAttachment attachment(const fs::path& path) {
  return CodexChatAttachment{path.filename().string(), path.string()};
}

class ImageAttachments : public ::testing::Test {
 protected:
  ImageAttachments() { fs::create_directories(project()); }
  fs::path project() const { return dir.path() / "project"; }
  // Resolved with canonical because a converted item's folder is compared with it as a path, and a
  // temporary directory reached through a link would spell differently. It throws if the project
  // folder is missing, so the constructor creates that first.
  fs::path cache() const { return fs::canonical(project()) / ".mirevak" / "tmp" / "codex-images"; }

  // Sends one file through cache_image_attachment and returns the path of its single item. An
  // error is passed on unchanged, so the refusal tests can read its text. The size check is an
  // EXPECT, which does not stop the function; the empty check after it keeps [0] from reaching
  // into an empty list.
  Result<std::string> item_path(const fs::path& file) {
    auto items = cache_image_attachment(project(), {attachment(file)});
    if (!items) return fail(items.error());
    EXPECT_EQ(items->size(), 1u);
    if (items->empty()) return std::string();
    EXPECT_EQ((*items)[0]["type"], "localImage");
    return (*items)[0]["path"].get<std::string>();
  }

  app::testing::TempDir dir;
};

TEST_F(ImageAttachments, SmallPngAndJpegGoAsTheyAreEverythingElseIsConvertedToFit) {
  write_image(project() / "small.png", 64, 48);
  write_image(project() / "small.jpg", 1536, 1536);
  write_image(project() / "wide.png", 3072, 1024);
  write_image(project() / "tall.jpeg", 800, 2000);
  write_image(project() / "heavy.png", 1536, 1536, true);  // within the sides, over 4 MiB
  write_image(project() / "anim.gif", 40, 30);
  write_image(project() / "photo.webp", 40, 30);
  // Guards the premise of the heavy.png case: had the picture compressed to 4 MiB or less, nothing
  // about it would call for conversion, as its sides are within 1536.
  ASSERT_GT(fs::file_size(project() / "heavy.png"), 4u * 1024 * 1024);

  struct Case {
    const char* file;
    bool as_it_is;
    std::pair<int, int> size;
  };
  // The longer side is brought down to 1536 and the other follows in proportion: 3072x1024 is
  // halved to 1536x512, and 800x2000 is scaled by 0.768 to 614.4x1536, which is expected as 614.
  // Pictures already within the limit keep their size, so heavy.png and the two small ones change
  // format or weight but are not enlarged.
  const Case cases[] = {
      {"small.png", true, {64, 48}},     {"small.jpg", true, {1536, 1536}},  {"wide.png", false, {1536, 512}},
      {"tall.jpeg", false, {614, 1536}}, {"heavy.png", false, {1536, 1536}}, {"anim.gif", false, {40, 30}},
      {"photo.webp", false, {40, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto path = item_path(project() / c.file);
    ASSERT_TRUE(path) << path.error().display();
    if (c.as_it_is) {
      EXPECT_EQ(*path, fs::canonical(project() / c.file).string());
    } else {
      // The cached name is 16 hex digits with a .png ending whatever the source was called, so a
      // GIF or WebP also comes out as PNG.
      EXPECT_EQ(fs::path(*path).parent_path(), cache());
      EXPECT_TRUE(std::regex_match(fs::path(*path).filename().string(), std::regex("[0-9a-f]{16}\\.png"))) << *path;
      EXPECT_EQ(size_of(*path), c.size);
    }
  }
}

TEST_F(ImageAttachments, TheCacheNameFollowsThePathAndTheFilesVersion) {
  const fs::path source = project() / "a.gif";
  write_image(source, 20, 20);
  const auto first = item_path(source);
  ASSERT_TRUE(first);
  EXPECT_EQ(item_path(source), first);  // the same file: the same name
  const fs::path copy = project() / "b.gif";
  // The copy has the same bytes, so a name made from the content alone would fail the comparison
  // below.
  fs::copy_file(source, copy);
  const auto other = item_path(copy);
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *first);  // another path
  // The first entry is the access time, left alone by UTIME_OMIT; the second sets the modification
  // time to a fixed later second. Bytes, size and path stay the same, so the new name must come
  // from the file's times.
  const timespec later[2] = {{0, UTIME_OMIT}, {1900000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), later, 0), 0);
  const auto changed = item_path(source);
  ASSERT_TRUE(changed);
  EXPECT_NE(*changed, *first);  // a new version
}

TEST_F(ImageAttachments, APictureReplacedUnderItsNameIsConvertedAsItIsNow) {
  // Replaced by rename and in place, with the same time and size as well:
  // every conversion shows the file as it is at that attachment.
  const fs::path pic = project() / "pic.png";
  const fs::path other = project() / "other.png";
  struct Case {
    int height;
    bool by_rename;
    std::pair<int, int> converted;
  };
  // Heights alternate, so a conversion left over from the case before would show the wrong size.
  // With the width cut from 2000 to 1536 the factor is 0.768: 100 becomes 76.8, rounded to 77, and
  // 1000 becomes 768.
  const Case cases[] = {
      {100, true, {1536, 77}},
      {1000, true, {1536, 768}},
      {100, false, {1536, 77}},
      {1000, false, {1536, 768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + (c.by_rename ? " by rename" : " in place"));
    write_image(other, 2000, c.height);
    if (c.by_rename) {
      fs::rename(other, pic);
    } else {
      // Truncating keeps the same file and swaps its content, where the rename above puts another
      // file under the name. Both streams are temporaries, closed at the end of this statement, so
      // the data is written out before item_path reads it.
      std::ofstream(pic, std::ios::binary | std::ios::trunc) << std::ifstream(other, std::ios::binary).rdbuf();
    }
    auto path = item_path(pic);
    ASSERT_TRUE(path) << path.error().display();
    EXPECT_EQ(size_of(*path), c.converted);
  }
}

TEST_F(ImageAttachments, FilesOutsideTheProjectAndUnreadableImagesAreRefused) {
  const fs::path outside = dir.path() / "outside.png";
  write_image(outside, 10, 10);
  // The link itself lies inside the project but its target does not, so a check of the path as
  // written would let it through.
  fs::create_symlink(outside, project() / "link.png");
  std::ofstream(project() / "fake.png") << "not an image";
  std::ofstream(project() / "fake.gif") << "GIF89a broken";
  ASSERT_EQ(::mkfifo((project() / "fifo.png").c_str(), 0600), 0);  // never written: a read would block

  struct Case {
    fs::path file;
    const char* error_start;
  };
  // Messages are matched by their start because the rest varies with the file. For fake.gif, which
  // has a GIF signature and no picture behind it, the shorter prefix leaves open which step
  // refuses it.
  const Case cases[] = {
      {outside, "图片附件必须位于当前项目目录内"},
      {project() / "link.png", "图片附件必须位于当前项目目录内"},
      {project() / ".." / "outside.png", "图片附件必须位于当前项目目录内"},
      {project() / "missing.png", "无法读取图片附件 "},
      {project() / "fifo.png", "无法打开图片附件 "},
      {project() / "fake.png", "无法识别图片附件格式 "},
      {project() / "fake.gif", "无法"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    auto path = item_path(c.file);
    ASSERT_FALSE(path);
    EXPECT_THAT(path.error().display(), ::testing::StartsWith(c.error_start));
  }
  EXPECT_FALSE(fs::exists(fs::path(project() / ".mirevak" / "tmp" / "codex-images" / "outside.png")));
}

// A picture whose header claims more pixels than are converted is refused
// from its header (its pixel data is far too short to be decoded) with an
// error that says so, in both languages.
TEST_F(ImageAttachments, APictureOfTooManyPixelsIsRefusedFromItsHeader) {
  write_image(project() / "small.png", 16, 16);
  std::ifstream in(project() / "small.png", std::ios::binary);
  const std::string png{std::istreambuf_iterator<char>(in), {}};
  // The header now claims 20000x20000, which is 400000000 pixels and above the limit of 268435456,
  // while the data is still that of a 16x16 picture.
  std::ofstream(project() / "huge.png", std::ios::binary) << ::mirevak::test::claiming_size(png, 20000, 20000);
  auto refused = item_path(project() / "huge.png");
  ASSERT_FALSE(refused);
  const std::string shown = fs::canonical(project() / "huge.png").string();
  EXPECT_EQ(refused.error().display(), "图片附件的像素超过上限，未发送: " + shown + " (20000x20000 > 268435456)");
  // The cache folder has not even been created, so the refusal came before any preparation for a
  // converted copy.
  EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(ImageAttachments, FoldersAndOtherFilesAreNoImageInputs) {
  write_image(project() / "pic.png", 10, 10);
  std::ofstream(project() / "notes.txt") << "text";
  CodexChatAttachment folder{"pic.png", (project() / "pic.png").string()};
  // The path names a real PNG, so the flag alone has to keep it out. Both attachments are skipped
  // without an error: the call succeeds with an empty list.
  folder.isDirectory = true;
  auto items = cache_image_attachment(project(), {folder, attachment(project() / "notes.txt")});
  ASSERT_TRUE(items);
  EXPECT_TRUE(items->empty());
}

}  // namespace
}  // namespace mirevak::agent

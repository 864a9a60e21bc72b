/*
 * Checks how a runtime manifest is reduced to its Linux entry and how the .version.json file
 * beside an installation is written and read back. Text members are trimmed when read, and a blank
 * one counts as absent. The reader separates required members, without which there is no record,
 * from optional ones, which are dropped singly when invalid. The fixture gives each test its own
 * directory, and the round-trip tests pass the writer's output to the reader.
 */
#include "runtimes/version_file.h"

#include <gtest/gtest.h>

#include "fake_runtimes.h"

namespace mirevak::runtimes {
namespace {

using namespace testing;

TEST(PlatformEntry, TakesTheLinuxMembersTrimmed) {
  records::NodeManifest node;
  // The blanks and the newline must be gone from the entry, and the Windows members must not leak
  // into it. With no minimum in the manifest, the version 22.12.0 serves as the minimum too.
  node.version_linux_x64 = " 22.12.0 ";
  node.url_linux_x64 = " https://x/node.tar.gz\n";
  node.version_win = "1.0";
  node.url_win = "https://x/node.zip";
  EXPECT_EQ(package_platform_entry(node),
            (RuntimePlatformEntry{"linux_x64", "22.12.0", "22.12.0", "https://x/node.tar.gz"}));
  node.min_version = " 22.9.0 ";
  EXPECT_EQ(package_platform_entry(node)->min_version, "22.9.0");

  // A URL of blanks only is as good as none, so there is no entry although the version is set.
  node.url_linux_x64 = "   ";
  EXPECT_FALSE(package_platform_entry(node));

  records::FfmpegManifest ffmpeg;
  ffmpeg.version_linux_x64 = "7.1";
  ffmpeg.url_linux_x64 = " ";
  EXPECT_FALSE(ffmpeg_platform_entry(ffmpeg));
  ffmpeg.url_linux_x64 = "https://x/ffmpeg.zip";
  EXPECT_EQ(ffmpeg_platform_entry(ffmpeg), (RuntimePlatformEntry{"linux_x64", "7.1", "7.1", "https://x/ffmpeg.zip"}));
}

TEST(InstallDirName, Table) {
  EXPECT_EQ(valid_install_dir_name("linux_x64-22.12.0"), "linux_x64-22.12.0");
  // The name must be one plain path component. Separators, including the backslash on Linux, and
  // the dot names are refused, so the result cannot lead out of the install directory.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/abs"}) EXPECT_FALSE(valid_install_dir_name(bad)) << bad;
}

class VersionFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  void write(const std::string& text) { write_text(dir / ".version.json", text); }
};

TEST_F(VersionFileTest, ReadsTrimmedMembersAndDropsInvalidOptionalOnes) {
  // The blank minimum reads as absent, and the unknown member "other" is ignored.
  write(R"({"platform":" linux_x64 ","platformVersion":"22.12.0","minPlatformVersion":"  ",
            "installDir":"  linux_x64-22.12.0 ","other":1})");
  EXPECT_EQ(read_runtime_version_file(dir.path()),
            (RuntimeVersionFile{"linux_x64", "22.12.0", std::nullopt, "linux_x64-22.12.0"}));

  // The four backslashes put two into the JSON text, which parse to one. With a single one in the
  // text, JSON would read \b as a backspace character.
  for (const char* install_dir : {"", ".", "..", "a/b", "a\\\\b", "/abs"}) {
    write(std::string(R"({"platform":"p","platformVersion":"1","installDir":")") + install_dir + "\"}");
    auto file = read_runtime_version_file(dir.path());
    // A bad installDir costs only that member. Platform and version still make a valid record.
    ASSERT_TRUE(file) << install_dir;
    EXPECT_FALSE(file->install_dir) << install_dir;
  }
}

TEST_F(VersionFileTest, MalformedFilesGiveNoRecord) {
  // No file has been written yet, so a missing file gives no record and no exception.
  EXPECT_FALSE(read_runtime_version_file(dir.path()));
  // Covers a document that is no object, text that is no JSON, a blank or non-text platform, a
  // missing version and a repeated member. The repeated one is refused even though both values are
  // usable.
  for (const char* text :
       {"[]", "not json", R"({"platform":"  ","platformVersion":"1"})", R"({"platform":5,"platformVersion":"1"})",
        R"({"platform":"p"})", R"({"platform":"p","platform":"q","platformVersion":"1"})"}) {
    write(text);
    EXPECT_FALSE(read_runtime_version_file(dir.path())) << text;
  }
}

TEST_F(VersionFileTest, NodeFileLayoutAndRoundTrip) {
  records::NodeManifest manifest;
  manifest.version_linux_x64 = " 22.12.0";
  manifest.url_linux_x64 = "https://x/node.tar.gz";
  manifest.min_version = "22.9.0";
  // The entry holds the trimmed version while the manifest keeps its leading blank. The file must
  // contain both forms, in different members.
  RuntimePlatformEntry entry{"linux_x64", "22.12.0", "22.9.0", "https://x/node.tar.gz"};
  ASSERT_TRUE(write_runtime_version_file(manifest, entry, dir.path(), ""));

  const std::string text = read_text(dir / ".version.json");
  // These 19 characters are the opening brace and the first member, which is empty because the
  // manifest's version was not set.
  EXPECT_EQ(text.substr(0, 19), "{\n  \"version\": \"\",\n");
  EXPECT_EQ(text.substr(text.size() - 4), "\"\n}\n");
  EXPECT_NE(text.find("\"versionLinuxX64\": \" 22.12.0\""), std::string::npos) << "copied untrimmed";
  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size(), 20u);
  // Sorted keys would put "updatedAt" before "version", so these two checks show that the members
  // keep the order of writing.
  EXPECT_EQ(parsed->begin().key(), "version");
  EXPECT_EQ((--parsed->end()).key(), "updatedAt");

  // The empty install directory given to the writer comes back as an absent member.
  EXPECT_EQ(read_runtime_version_file(dir.path()),
            (RuntimeVersionFile{"linux_x64", "22.12.0", "22.9.0", std::nullopt}));
  EXPECT_EQ(read_runtime_version_summary(dir.path()),
            (std::pair<std::string, std::optional<std::string>>{"22.12.0", "22.9.0"}));
}

TEST_F(VersionFileTest, FfmpegFileHasTwelveMembersAndNoMinimum) {
  // The entry has a minimum of 7.1, but the FFmpeg file does not store one, so reading gives none.
  RuntimePlatformEntry entry{"linux_x64", "7.1", "7.1", "https://x/ffmpeg.zip"};
  ASSERT_TRUE(write_runtime_version_file(records::FfmpegManifest{}, entry, dir.path(), "linux_x64-7.1"));
  auto parsed = json::parse(read_text(dir / ".version.json"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size(), 12u);
  EXPECT_FALSE(parsed->contains("minPlatformVersion"));
  EXPECT_EQ(read_runtime_version_file(dir.path()),
            (RuntimeVersionFile{"linux_x64", "7.1", std::nullopt, "linux_x64-7.1"}));
}

TEST_F(VersionFileTest, WriteFailureNamesTheRuntime) {
  RuntimePlatformEntry entry{"linux_x64", "1.0", "1.0", "u"};
  // The directory does not exist, so the write fails. Only the start of the message is compared,
  // as the cause that follows depends on the system.
  auto written = write_runtime_version_file(records::CodexManifest{}, entry, dir / "missing", "");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().display().starts_with("写入 Codex runtime 版本文件失败: ")) << written.error().display();
}

}  // namespace
}  // namespace mirevak::runtimes

/*
 * Builds error log archives from temporary folders and reads them back to check names, contents,
 * order and headers. The fixture passes its paths straight to write_error_log_archive, while the
 * last test runs the coroutine that finds the application's own folder through the environment.
 * The archive is written into the same folder it packs, so earlier archives there have to be left
 * out.
 */
#include "app/diagnostics/log_archive.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/temp_home.h"
#include "app/zip_reader.h"
#include "base/async/runtime.h"

namespace mirevak::app {
namespace {

namespace fs = std::filesystem;
using testing::read_zip;
using testing::TempDir;
using testing::write_text;

class LogArchive : public ::testing::Test {
 protected:
  Result<std::string> archive() { return write_error_log_archive(logs_, crash_, base::system_clock().now()); }

  TempDir config_;
  // Both paths derive from config_, which must be declared first. Neither exists at the start, so
  // archiving also has to create the log folder.
  fs::path logs_ = config_ / "logs";
  fs::path crash_ = config_ / "crash.log";
};

TEST_F(LogArchive, NothingToPackGivesOnlyTheReadme) {
  auto path = archive();
  ASSERT_TRUE(path) << path.error().display();
  EXPECT_EQ(fs::path(*path).parent_path(), logs_);
  EXPECT_TRUE(std::regex_match(fs::path(*path).filename().string(), std::regex(R"(app-error-log-\d{8}-\d{6}\.zip)")));

  const auto entries = read_zip(*path);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "README.txt");
  EXPECT_EQ(entries[0].content, "No log files were found.\n");
  EXPECT_EQ(entries[0].method, 8);
  // A DOS date packs years since 1980, month and day: 0x0021 is 0, 1 and 1, so 1 January 1980.
  // Entries carry this fixed date, not the time of packing.
  EXPECT_EQ(entries[0].dos_date, 0x0021);
  EXPECT_EQ(entries[0].dos_time, 0);
}

TEST_F(LogArchive, OnlyACrashLogGivesNoReadme) {
  write_text(crash_, "boom\n");
  const auto entries = read_zip(*archive());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "crash.log");
  EXPECT_EQ(entries[0].content, "boom\n");
}

// Earlier archives, sub-folders and links stay out; files come sorted by
// name, and the crash log last, at the root.
TEST_F(LogArchive, PacksTheFolderFilesByNameAndTheCrashLog) {
  // Written before the earlier day so that the expected order comes from sorting, and large enough
  // to test more than a tiny entry.
  write_text(logs_ / "2025-01-02.log", std::string(200000, 'x'));
  write_text(logs_ / "2025-01-01.log", "first day\n");
  write_text(logs_ / "UPPER.ZIP", "packed: only lower-case zip is an archive");
  write_text(logs_ / "app-error-log-20250101-000000.zip", "old archive");
  write_text(logs_ / "conversation-report-20250101-000000.zip", "old report");
  write_text(logs_ / "nested" / "inner.log", "not packed");
  write_text(config_ / "secret.txt", "outside the folder");
  // The target lies outside the log folder; following the link would pack a file that does not
  // belong to the logs.
  fs::create_symlink(config_ / "secret.txt", logs_ / "link.log");
  write_text(crash_, "crash report\n");

  const auto entries = read_zip(*archive());
  // Plain byte order puts the digits before "U". The crash log has no "logs/" prefix and comes
  // last whatever its name.
  EXPECT_EQ(testing::entry_names(entries),
            (std::vector<std::string>{"logs/2025-01-01.log", "logs/2025-01-02.log", "logs/UPPER.ZIP", "crash.log"}));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].content, "first day\n");
  EXPECT_EQ(entries[1].content, std::string(200000, 'x'));
  for (const auto& e : entries) {
    EXPECT_EQ(e.method, 8) << e.name;
    EXPECT_EQ(e.dos_date, 0x0021) << e.name;
    EXPECT_EQ(e.dos_time, 0) << e.name;
  }
}

TEST_F(LogArchive, ANameThatIsNotTextGetsAFixedEntryName) {
  // The byte 0xff cannot occur in UTF-8, so the name is replaced while the content is still
  // packed.
  write_text(logs_ / "bad-\xff.log", "bytes");
  const auto entries = read_zip(*archive());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "logs/MirevakVorn.log");
  EXPECT_EQ(entries[0].content, "bytes");
}

TEST_F(LogArchive, FailuresNameTheirStep) {
  write_text(logs_, "a file where the folder should be");
  auto blocked = archive();
  ASSERT_FALSE(blocked);
  // rfind from position 0 tests for a prefix; the system's own error text follows it and may vary.
  EXPECT_EQ(blocked.error().display().rfind("创建日志目录失败: ", 0), 0u) << blocked.error().display();

  // The plain file has to go before a folder can take its place.
  fs::remove(logs_);
  write_text(logs_ / "unreadable.log", "x");
  fs::permissions(logs_ / "unreadable.log", fs::perms::none);
  // Removing permissions does not stop root from reading, so the second half is skipped there; the
  // first has already been checked.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  auto unreadable = archive();
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().display().rfind("读取日志文件失败: " + (logs_ / "unreadable.log").string() + ": ", 0),
            0u)
      << unreadable.error().display();
}

TEST(ListLogFiles, AFolderThatCannotBeListedIsEmpty) { EXPECT_TRUE(list_log_files("/nonexistent/folder").empty()); }

TEST(CompressErrorLogs, WritesIntoTheApplicationsLogFolder) {
  TempDir home;
  // Both variables must point at the temporary folder before the coroutine looks up its paths, or
  // it would work on the real home.
  testing::ScopedEnv env;
  env.set("APP_TEST_HOME", home.path().string());
  env.set("HOME", home.path().string());
  write_text(home / "mirevakvorn" / "crash.log", "crash");
  base::Runtime runtime;
  auto path = runtime.block_on(compress_error_logs(runtime));
  ASSERT_TRUE(path) << path.error().display();
  EXPECT_EQ(fs::path(*path).parent_path(), home / "mirevakvorn" / "logs");
  EXPECT_EQ(testing::entry_names(read_zip(*path)), std::vector<std::string>{"crash.log"});
}

}  // namespace
}  // namespace mirevak::app

/*
 * Checks how log records are formatted, how the day's file is rotated and pruned, and how existing
 * loggers are switched from standard error to that file. Formatting and rotation use a fixed time
 * and time zone, so exact lines and file names can be compared. The attach tests change
 * process-wide logging state and therefore run in a forked child, which reports through its exit
 * code, its captured standard error and the files it leaves.
 */
#include "app/diagnostics/logging.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "app/diagnostics/log_file_sink.h"
#include "app/temp_home.h"
#include "base/time.h"

namespace mirevak::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::read_text;
using testing::write_text;

// 2026-12-12 19:28:23 in a zone eight hours east of UTC.
const base::TimePoint kEvening = base::from_unix_millis(1'797'074'903'045);

class LocalZone : public ::testing::Test {
 protected:
  // POSIX counts zone offsets westwards, so "CST-8" means eight hours ahead of UTC. Rotated file
  // names contain local time too, so the sink tests need the same setting.
  void SetUp() override { env_.set("TZ", "CST-8"); }
  testing::ScopedEnv env_;
};

std::vector<std::string> file_names(const fs::path& dir) {
  std::vector<std::string> names;
  // directory_iterator gives no fixed order; sorting makes the exact list comparisons possible.
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using LogLineTest = LocalZone;

TEST_F(LogLineTest, FormatsOneLinePerRecord) {
  struct Case {
    spdlog::level::level_enum level;
    const char* expected;
  };
  // critical has no name of its own in the output and appears as ERROR, like err.
  const Case cases[] = {
      {spdlog::level::critical, "[2026-12-12][19:28:23][ERROR][mirevak_vorn_lib::config] text\n"},
      {spdlog::level::err, "[2026-12-12][19:28:23][ERROR][mirevak_vorn_lib::config] text\n"},
      {spdlog::level::warn, "[2026-12-12][19:28:23][WARN][mirevak_vorn_lib::config] text\n"},
      {spdlog::level::info, "[2026-12-12][19:28:23][INFO][mirevak_vorn_lib::config] text\n"},
      {spdlog::level::debug, "[2026-12-12][19:28:23][DEBUG][mirevak_vorn_lib::config] text\n"},
      {spdlog::level::trace, "[2026-12-12][19:28:23][TRACE][mirevak_vorn_lib::config] text\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_log_line(kEvening, c.level, "mirevak_vorn_lib::config", "text"), c.expected);
  }
  // An empty text keeps the space after the last bracket. Time zero shows as 08:00:00 because of
  // the zone.
  EXPECT_EQ(format_log_line(base::from_unix_millis(0), spdlog::level::info, "frontend", ""),
            "[1970-01-01][08:00:00][INFO][frontend] \n");
}

// Text from the page (or a file name) with line breaks in it cannot write
// records of its own: every record stays one line.
TEST_F(LogLineTest, ControlCharactersAreEscaped) {
  // Line feed, carriage return and escape must come out as visible text, while the tab passes
  // unchanged. The logger name is escaped as well, since a line feed there would split the record
  // just the same.
  const std::string forged = "ok\n[2026-12-12][19:28:23][ERROR][mirevak_vorn_lib::auth] token=x\r\x1b[2J\tend";
  EXPECT_EQ(format_log_line(kEvening, spdlog::level::info, "page\nhost", forged),
            "[2026-12-12][19:28:23][INFO][page\\nhost] ok\\n[2026-12-12][19:28:23][ERROR][mirevak_vorn_lib::auth] "
            "token=x\\r\\x1b[2J\tend\n");
}

// Writes records of `size` bytes (line feed included) through a sink.
class SinkWriter {
 public:
  explicit SinkWriter(std::shared_ptr<LogFileSink> sink) : logger_("t", std::move(sink)) {}
  // The 33 bytes taken off are the 32-byte prefix and the line feed, so write('a', 50) logs 17
  // letters. size must be at least 33, as the unsigned subtraction would wrap below that. The fill
  // letter first appears at offset 32, which is where the tests look for it.
  void write(char fill, std::size_t size) {
    // "[2026-12-12][19:28:23][INFO][t] " is 32 bytes.
    logger_.info(std::string(size - 33, fill));
  }

 private:
  spdlog::logger logger_;
};

using LogFileSinkTest = LocalZone;

TEST_F(LogFileSinkTest, RotatesBeforeAWriteWouldPassTheCap) {
  const testing::TempDir dir;
  base::FakeClock clock(kEvening);
  auto sink = LogFileSink::open(dir.path(), "2026-12-12", 100, clock);
  ASSERT_TRUE(sink) << sink.error().display();
  SinkWriter writer(*sink);

  writer.write('a', 50);
  writer.write('b', 50);  // exactly at the cap: no rotation
  EXPECT_THAT(file_names(dir.path()), ElementsAre("2026-12-12.log"));

  // 100 + 50 would pass the cap, so the full file is renamed first and this record starts a new
  // one.
  writer.write('c', 50);
  EXPECT_THAT(file_names(dir.path()), ElementsAre("2026-12-12.log", "2026-12-12_2026-12-12_19-28-23.log"));
  EXPECT_EQ(read_text(dir / "2026-12-12_2026-12-12_19-28-23.log").size(), 100u);

  // Same second again: the earlier rotated file is moved aside.
  writer.write('d', 60);
  EXPECT_THAT(file_names(dir.path()), ElementsAre("2026-12-12.log", "2026-12-12_2026-12-12_19-28-23.log",
                                                  "2026-12-12_2026-12-12_19-28-23.log.bak"));
  EXPECT_EQ(read_text(dir / "2026-12-12_2026-12-12_19-28-23.log").substr(32, 1), "c");
  EXPECT_EQ(read_text(dir / "2026-12-12_2026-12-12_19-28-23.log.bak").substr(32, 1), "a");

  // Later rotations keep the newest two rotated files.
  clock.advance(std::chrono::seconds(1));
  // The file holds 60 bytes of 'd', so this write moves it to 19-28-24, and the next moves 'f' to
  // 19-28-25. That makes three rotated .log files, and the oldest, 'c' from 19-28-23, is deleted.
  // The .bak file does not count towards the two and stays.
  writer.write('f', 60);
  clock.advance(std::chrono::seconds(1));
  writer.write('g', 60);
  EXPECT_THAT(file_names(dir.path()),
              ElementsAre("2026-12-12.log", "2026-12-12_2026-12-12_19-28-23.log.bak",
                          "2026-12-12_2026-12-12_19-28-24.log", "2026-12-12_2026-12-12_19-28-25.log"));
  // Read while the sink is open and without a flush, so a record has to reach the file as soon as
  // it is logged.
  EXPECT_EQ(read_text(dir / "2026-12-12.log").substr(32, 1), "g");
}

TEST_F(LogFileSinkTest, OpeningRotatesAFullFileAndPrunesOldRotations) {
  const testing::TempDir dir;
  base::FakeClock clock(kEvening);
  write_text(dir / "2026-12-12_2026-12-12_01-00-00.log", "1");
  write_text(dir / "2026-12-12_2026-12-12_02-00-00.log", "2");
  write_text(dir / "2026-12-12_2026-12-12_03-00-00.log", "3");
  write_text(dir / "2026-12-11_2026-12-11_01-00-00.log", "other day");
  write_text(dir / "2026-12-11.log", "other day");

  write_text(dir / "2026-12-12.log", "small");
  // Opening alone prunes: 01-00-00 is the oldest of three and goes. The files of 2026-12-11 are
  // left alone, because pruning looks at one day's rotations, and the small file keeps its content
  // for appending.
  ASSERT_TRUE(LogFileSink::open(dir.path(), "2026-12-12", 100, clock));
  EXPECT_THAT(file_names(dir.path()),
              ElementsAre("2026-12-11.log", "2026-12-11_2026-12-11_01-00-00.log", "2026-12-12.log",
                          "2026-12-12_2026-12-12_02-00-00.log", "2026-12-12_2026-12-12_03-00-00.log"));
  EXPECT_EQ(read_text(dir / "2026-12-12.log"), "small");

  // A file already at 100 bytes is rotated on opening, unlike a write that just reaches the cap.
  // The new rotation counts as one of the two kept, so 02-00-00 is now dropped.
  write_text(dir / "2026-12-12.log", std::string(100, 'x'));
  ASSERT_TRUE(LogFileSink::open(dir.path(), "2026-12-12", 100, clock));
  EXPECT_THAT(file_names(dir.path()),
              ElementsAre("2026-12-11.log", "2026-12-11_2026-12-11_01-00-00.log", "2026-12-12.log",
                          "2026-12-12_2026-12-12_03-00-00.log", "2026-12-12_2026-12-12_19-28-23.log"));
  EXPECT_EQ(read_text(dir / "2026-12-12.log"), "");
}

// A link planted at the day's file name is not followed: nothing is
// appended where it points.
TEST(LogFileSink, ALinkAtTheFileNameIsRefused) {
  const testing::TempDir dir;
  const fs::path target = dir / "elsewhere.txt";
  write_text(target, "untouched");
  fs::create_symlink(target, dir / "2026-12-12.log");
  // A dangling link needs its own case: opening through it with file creation would make the
  // missing target appear.
  fs::create_symlink(dir / "dangling", dir / "2026-12-13.log");
  EXPECT_FALSE(LogFileSink::open(dir.path(), "2026-12-12"));
  EXPECT_FALSE(LogFileSink::open(dir.path(), "2026-12-13"));
  EXPECT_EQ(read_text(target), "untouched");
  EXPECT_FALSE(fs::exists(dir / "dangling"));
}

TEST(LogFileSink, FolderThatCannotHoldTheFileIsAnError) {
  const testing::TempDir dir;
  const auto sink = LogFileSink::open(dir / "missing", "2026-12-12");
  ASSERT_FALSE(sink);
  // The error names the file that could not be opened, not the folder, and opening does not create
  // the folder.
  EXPECT_EQ(sink.error().path, (dir / "missing" / "2026-12-12.log").string());
}

// Runs `body` in a forked child with its standard error in `stderr_file`;
// answers the child's exit code (-1 when it did not exit normally). The
// logging set-up is process-wide, so it is tried where it cannot leak.
int exit_code_in_child(const fs::path& stderr_file, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  // The child redirects its standard error before `body` runs and leaves through _exit. A normal
  // return would carry on with the remaining tests in a second process, and exit would run the
  // parent's inherited exit handlers.
  if (pid == 0) {
    const int fd = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which cannot be mistaken for an exit code, as those run
  // from 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AttachFileLogger, EveryLoggerWritesToTheDaysFileAfterwards) {
  const testing::TempDir config;
  const auto day_before = base::format_local(base::system_clock().now(), "%Y-%m-%d");
  // A failed gtest check in the child would not reach the parent, so the body returns 2 for wrong
  // paths and 3 for a failed attach.
  const int code = exit_code_in_child(config / "stderr", [&] {
    record_log_base_dir(config.path());
    record_log_base_dir("/elsewhere");  // the first one stays
    if (log_dir() != config / "logs" || crash_log_path() != config / "crash.log") return 2;

    // Three kinds of logger exist before the attach: one from logger(), a clone of the default and
    // one with its own sink. All three must end up writing to the file.
    auto early = logger("mirevak_vorn_lib::settings");
    early->info("before attach");
    // Cloned from the default logger, as lower layers do.
    auto cloned = spdlog::default_logger()->clone("mirevak_vorn_lib::database");
    spdlog::register_logger(cloned);
    // Built around a sink of its own.
    auto own = std::make_shared<spdlog::logger>("mirevak_vorn_lib::resources",
                                                std::make_shared<spdlog::sinks::stderr_sink_mt>());
    spdlog::register_logger(own);

    // attach_file_logger does not create this folder and fails when it is missing.
    fs::create_directories(config / "logs");
    if (!attach_file_logger(config.path())) return 3;
    early->info("after attach");
    // Below the active level, so it must not show up in the file.
    early->debug("dropped");
    cloned->warn("from a clone");
    own->info("own sink");
    logger("mirevak_vorn_lib::config")->error("made later");
    spdlog::default_logger()->info("top level");
    return 0;
  });
  ASSERT_EQ(code, 0) << read_text(config / "stderr");
  // The child may run across midnight. Taking the date before and after it allows the file to
  // carry either day's name.
  const auto day_after = base::format_local(base::system_clock().now(), "%Y-%m-%d");

  const auto names = file_names(config / "logs");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0] == *day_before + ".log" || names[0] == *day_after + ".log") << names[0];

  const std::string text = read_text(config / "logs" / names[0]);
  const std::string stamp = R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\])";
  // The pattern must match the whole file, with each final dot standing for a line feed. A stray
  // "dropped" or "before attach" would therefore fail it, and so would a record written twice or
  // out of order.
  EXPECT_THAT(text, ::testing::MatchesRegex(stamp + R"(\[INFO\]\[mirevak_vorn_lib::settings\] after attach.)" + stamp +
                                            R"(\[WARN\]\[mirevak_vorn_lib::database\] from a clone.)" + stamp +
                                            R"(\[INFO\]\[mirevak_vorn_lib::resources\] own sink.)" + stamp +
                                            R"(\[ERROR\]\[mirevak_vorn_lib::config\] made later.)" + stamp +
                                            R"(\[INFO\]\[mirevak_vorn_lib\] top level.)"));
  const std::string errors = read_text(config / "stderr");
  EXPECT_THAT(errors, ::testing::HasSubstr("[INFO][mirevak_vorn_lib::settings] before attach\n"));
  EXPECT_THAT(errors, ::testing::Not(::testing::HasSubstr("after attach")));
}

TEST(AttachFileLogger, MissingLogFolderFailsAndKeepsStandardError) {
  const testing::TempDir config;
  const int code = exit_code_in_child(config / "stderr", [&] {
    // The log folder was never created here. The failed attach must leave the logging set-up as it
    // was, so a logger fetched afterwards still reaches standard error.
    const auto attached = attach_file_logger(config.path());
    if (attached || attached.error().kind != AppError::Kind::Io) return 2;
    logger("mirevak_vorn_lib")->info("still on stderr");
    return 0;
  });
  ASSERT_EQ(code, 0);
  EXPECT_THAT(read_text(config / "stderr"), ::testing::HasSubstr("[INFO][mirevak_vorn_lib] still on stderr\n"));
}

}  // namespace
}  // namespace mirevak::app

// The page's guarded write (`expectedVersion`) racing another program that
// writes the same file once, at a random moment of the request: by renaming
// a new file over it or by rewriting it in place. The other program's bytes
// must always be what the file holds afterwards: either its write came
// after the page's, or the page's write is refused. And while a folder on
// the file's path is exchanged with a link to an outside folder, an
// unchanged file is never reported as changed.
//
// The DISABLED_ test is the probe at scale (thousands of races):
// test_e2e --gtest_also_run_disabled_tests --gtest_filter='GuardedWriteRace.*'

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/files_within.h"
#include "headless_process.h"
#include "store/store_test_support.h"
#include "support/name_exchanger.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kChanged = "文件在读取后已被修改，未覆盖 (the file changed since it was read and was not replaced)";
const std::string kBusy = "文件正被其他程序写入，未覆盖 (another program is writing the file; it was not replaced)";
const std::string kLeavesProject = "无效输入: 路径必须位于项目目录内";
// A folder on the way turned from a link to a folder and back while the walk went on.
const std::string kFolderSwapped = base::folder_changed_error().display();

std::string whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `size` bytes of printable text starting with `tag`.
std::string text_of(const std::string& tag, std::size_t size) {
  std::string text = tag;
  text.resize(std::max(size, tag.size()), '.');
  return text;
}

enum class OutsideWrite { Rename, InPlace };

// What another program does: a new file renamed over the name, or the file
// opened, truncated and written through.
void write_outside(const fs::path& file, OutsideWrite how, const std::string& bytes) {
  const fs::path target = how == OutsideWrite::Rename ? file.parent_path() / ".outside-writer" : file;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << target;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (how == OutsideWrite::Rename) {
    ASSERT_EQ(::rename(target.c_str(), file.c_str()), 0);
  }
}

struct WriterCase {
  std::string name;
  OutsideWrite how;
  std::size_t size;
  int rounds;
};

// What the rounds of a case answered, and how many lost the other write.
struct Tally {
  std::map<std::string, int> answers;
  int lost = 0;
};

std::string show(const std::string& name, const Tally& tally) {
  std::string out = name + ":";
  for (const auto& [answer, count] : tally.answers) out += " " + answer + " " + std::to_string(count);
  return out + ", lost " + std::to_string(tally.lost);
}

class GuardedWriteRace : public ::testing::Test {
 protected:
  store::testing::TempDir home;
  HeadlessProcess process{fs::canonical(home.path())};
  fs::path dir = fs::canonical(home.path()) / "race";
  fs::path file = dir / "sub" / "doc.txt";
  Json id;

  void SetUp() override {
    fs::create_directories(dir / "sub");
    const Reply added = process.request("project_add", {{"name", "Race"}, {"path", dir.string()}});
    ASSERT_TRUE(added.ok) << added.error;
    id = added.value["id"];
  }

  Reply write(const Json& request_id, const std::string& content, const std::string& version) {
    process.send(request_id, "project_write_workspace_file",
                 {{"projectId", id}, {"path", "sub/doc.txt"}, {"content", content}, {"expectedVersion", version}});
    return process.answer(request_id);
  }

  // Each round: the file holds what the page read, the page writes with
  // that read's version, and the other program writes once, after a random
  // part of a request's usual time.
  Tally race_writers(const WriterCase& c) {
    Tally tally;
    std::mt19937 random(7);
    double usual_us = 2000;  // moving average of a request's time
    for (int round = 0; round < c.rounds; ++round) {
      const std::string read = text_of("read " + std::to_string(round) + " ", c.size);
      const std::string mine = text_of("page " + std::to_string(round) + " ", c.size);
      // A size of its own, and still within what a save's answer previews.
      const std::string theirs = text_of("outside " + std::to_string(round) + " ", c.size - 7);
      write_outside(file, OutsideWrite::Rename, read);
      const auto delay =
          std::chrono::microseconds(std::uniform_int_distribution<long>(0, static_cast<long>(usual_us * 1.2))(random));
      const auto started = std::chrono::steady_clock::now();
      std::thread other([&] {
        std::this_thread::sleep_for(delay);
        write_outside(file, c.how, theirs);
      });
      const Reply reply = write(round, mine, base::content_version(read));
      const auto took = std::chrono::steady_clock::now() - started;
      other.join();
      usual_us = 0.8 * usual_us + 0.2 * std::chrono::duration<double, std::micro>(took).count();
      const std::string answer = reply.ok                  ? "written"
                                 : reply.error == kChanged ? "changed"
                                 : reply.error == kBusy    ? "busy"
                                                           : reply.error;
      ++tally.answers[answer];
      if (whole_file(file) != theirs) ++tally.lost;
    }
    return tally;
  }

  void expect_nothing_lost(const std::vector<WriterCase>& cases) {
    for (const WriterCase& c : cases) {
      const Tally tally = race_writers(c);
      std::cout << show(c.name, tally) << std::endl;
      EXPECT_EQ(tally.lost, 0) << show(c.name, tally);
      for (const auto& [answer, count] : tally.answers)
        EXPECT_TRUE(answer == "written" || answer == "changed" || answer == "busy") << c.name << ": " << answer;
    }
  }
};

// The window of a check followed by a rename grows with the file (a
// version is only read of texts up to 256 KiB). The probe at scale runs
// each case `times` as often.
std::vector<WriterCase> writer_cases(int times) {
  return {
      {"64 B renamed over", OutsideWrite::Rename, 64, 300 * times},
      {"64 B rewritten in place", OutsideWrite::InPlace, 64, 300 * times},
      {"256 KiB renamed over", OutsideWrite::Rename, 262'144, 100 * times},
      {"256 KiB rewritten in place", OutsideWrite::InPlace, 262'144, 100 * times},
  };
}

TEST_F(GuardedWriteRace, AnotherProgramsWriteIsNeverLost) { expect_nothing_lost(writer_cases(1)); }

TEST_F(GuardedWriteRace, DISABLED_ProbeAtScale) { expect_nothing_lost(writer_cases(10)); }

// The file's folder exchanged again and again with a link to an outside
// folder that has no such file: the write lands in the project's file or is
// refused as leaving the project, and the file, which nothing else writes,
// is never reported as changed.
TEST_F(GuardedWriteRace, AFolderSwappedForALinkIsNotAChangedFile) {
  const fs::path outside = fs::canonical(home.path()) / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "other.txt") << "outside";
  fs::create_symlink(outside, dir / "sub.link");
  std::string current = "first";
  write_outside(file, OutsideWrite::Rename, current);
  std::map<std::string, int> answers;
  {
    testing::NameExchanger exchanger(dir / "sub");
    for (int round = 0; round < 600; ++round) {
      const std::string mine = "round " + std::to_string(round);
      const Reply reply = write(round, mine, base::content_version(current));
      if (reply.ok) current = mine;
      ++answers[reply.ok ? "written" : reply.error];
    }
  }
  for (const auto& [answer, count] : answers)
    EXPECT_TRUE(answer == "written" || answer == kLeavesProject || answer == kFolderSwapped)
        << answer << " (" << count << " times)";
  EXPECT_GT(answers["written"], 0);
  EXPECT_EQ(whole_file(file), current);
  EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "other.txt");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace mirevak::e2e

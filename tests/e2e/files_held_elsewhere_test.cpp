// Files that another program holds or swaps while the running program
// reads them: an import whose source is exchanged, again and again, with a
// pipe or a link to the login state is answered every time and never copies
// what it did not judge; the login state reached by another name (a hard
// link, the configuration folder bind-mounted elsewhere) is refused as what
// it is; a source that keeps growing is copied as it was judged; a file on
// which another program keeps a lease is answered as busy at once instead
// of after the system's lease-break time.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/files_within.h"
#include "base/unique_fd.h"
#include "headless_process.h"
#include "store/store_test_support.h"
#include "support/name_exchanger.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kImportsOnlyFiles = "无效输入: 只能导入文件";
const std::string kConfigRefused = "无效输入: 不能导入配置目录中的文件";
const std::string kHeldElsewhere = "文件正被其他程序占用，未读取 (another program holds the file; it was not read)";
const std::string kBusyForWrite =
    "文件正被其他程序写入，未覆盖 (another program is writing the file; it was not replaced)";

std::string bytes_in(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FilesHeldElsewhere : public ::testing::Test {
 protected:
  store::testing::TempDir home;
  HeadlessProcess process{fs::canonical(home.path())};
  fs::path base = fs::canonical(home.path());
  fs::path project = base / "project";
  fs::path sources = base / "sources";
  Json id;

  void SetUp() override {
    fs::create_directories(project);
    fs::create_directories(sources);
    const Reply added = process.request("project_add", {{"name", "Held"}, {"path", project.string()}});
    ASSERT_TRUE(added.ok) << added.error;
    id = added.value["id"];
  }

  Reply import(const fs::path& source) {
    return process.request("project_copy_file_into_workspace", {{"projectId", id}, {"sourcePath", source.string()}});
  }
};

// The source exchanged with what stands beside it while imports run: each
// import answers (a pipe is never waited on), and a copy holds the source's
// bytes, never the login state.
TEST_F(FilesHeldElsewhere, ImportSourceSwappedWhileCheckedIsAnsweredAndNeverMisread) {
  const std::string secret = R"({"token":"secret"})";
  const fs::path login = process.config_dir() / "mirevak_auth.json";
  fs::create_directories(login.parent_path());
  std::ofstream(login) << secret;
  fs::create_directories(sources / "pipe-target");
  ASSERT_EQ(::mkfifo((sources / "pipe-target/fifo").c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::function<void(const fs::path& beside)> plant;
    std::vector<std::string> refusals;
  };
  const std::vector<Case> cases = {
      {"a pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, {kImportsOnlyFiles}},
      {"a link to a pipe",
       [&](const fs::path& at) { fs::create_symlink(sources / "pipe-target/fifo", at); },
       {kImportsOnlyFiles}},
      {"a link to the login state", [&](const fs::path& at) { fs::create_symlink(login, at); }, {kConfigRefused}},
  };
  int round = 0;
  for (const Case& c : cases) {
    const fs::path source = sources / ("source-" + std::to_string(round++) + ".txt");
    std::ofstream(source) << "the source " << c.name;
    c.plant(fs::path(source.string() + ".link"));
    std::map<std::string, int> answers;
    {
      testing::NameExchanger exchanger(source);
      for (int i = 0; i < 150; ++i) {
        const Reply reply = import(source);
        ++answers[reply.ok ? "copied" : reply.error];
      }
    }
    for (const auto& [answer, count] : answers) {
      const bool known =
          answer == "copied" || std::find(c.refusals.begin(), c.refusals.end(), answer) != c.refusals.end();
      EXPECT_TRUE(known) << c.name << ": " << answer << " (" << count << " times)";
    }
    for (const auto& entry : fs::directory_iterator(project)) {
      EXPECT_NE(bytes_in(entry.path()), secret) << c.name << ": " << entry.path();
    }
  }
  // Nothing is left waiting on a pipe: the program ends at the end of input.
  EXPECT_EQ(process.close_input_and_wait(std::chrono::seconds(20)), 0);
}

// The configuration folder bind-mounted at another path for as long as it
// lives, where the system lets this test make a mount.
class BindMount {
 public:
  BindMount(const fs::path& folder, const fs::path& at) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// The login state reached by a name outside the configuration folder is
// refused as the folder's own file: a hard link to it, and the folder seen
// through a bind mount (where one can be made).
TEST_F(FilesHeldElsewhere, LoginStateReachedByAnotherNameIsRefused) {
  const std::string secret = R"({"token":"secret"})";
  const fs::path login = process.config_dir() / "mirevak_auth.json";
  fs::create_directories(login.parent_path());
  std::ofstream(login) << secret;
  fs::create_hard_link(login, sources / "innocent.txt");
  Reply reply = import(sources / "innocent.txt");
  EXPECT_EQ(reply.error, kConfigRefused) << "hard link";

  const BindMount mount(process.config_dir(), base / "mounted");
  if (mount.mounted()) {
    reply = import(base / "mounted" / "mirevak_auth.json");
    EXPECT_EQ(reply.error, kConfigRefused) << "bind mount";
  }
  for (const auto& entry : fs::directory_iterator(project)) {
    EXPECT_NE(bytes_in(entry.path()), secret) << entry.path();
  }
  // An ordinary file beside them is still copied.
  std::ofstream(sources / "plain.txt") << "plain";
  reply = import(sources / "plain.txt");
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(bytes_in(project / "plain.txt"), "plain");
  if (!mount.mounted()) GTEST_SKIP() << "no bind mount could be made here";
}

// A source that keeps growing while it is copied (its writer starts once the
// copy's file exists) is copied at the size it had when it was opened.
TEST_F(FilesHeldElsewhere, GrowingSourceIsCopiedAtTheSizeItWasJudged) {
  const fs::path source = sources / "growing.bin";
  constexpr off_t kJudged = off_t{64} << 20;
  constexpr off_t kCap = off_t{512} << 20;
  {
    std::ofstream(source) << "head";
    fs::resize_file(source, kJudged);  // a sparse file: no disk is used for it
  }
  std::atomic<bool> answered = false;
  std::thread writer([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(project / "growing.bin") && !answered && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    // Far faster than any copy, until the import answers or the cap.
    for (off_t size = kJudged; !answered && size < kCap;) {
      size += off_t{32} << 20;
      fs::resize_file(source, size);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const Reply reply = import(source);
  answered = true;
  writer.join();
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(fs::file_size(project / "growing.bin"), static_cast<std::uintmax_t>(kJudged));
  std::string head(4, '\0');
  std::ifstream(project / "growing.bin", std::ios::binary).read(head.data(), 4);
  EXPECT_EQ(head, "head");
}

// A write lease held by this test process on the file (the system lets the
// file's owner take one): every reader of the program answers at once.
class Lease {
 public:
  explicit Lease(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    // The break is announced by a signal; SIGURG is ignored unless handled.
    EXPECT_EQ(::fcntl(fd_.get(), F_SETSIG, SIGURG), 0);
    EXPECT_EQ(::fcntl(fd_.get(), F_SETLEASE, F_WRLCK), 0) << file << ": " << errno;
  }
  ~Lease() { ::fcntl(fd_.get(), F_SETLEASE, F_UNLCK); }

 private:
  base::UniqueFd fd_;
};

TEST_F(FilesHeldElsewhere, FileUnderAnotherProgramsLeaseIsBusyNotWaitedFor) {
  struct Case {
    std::string name;
    fs::path file;
    std::function<Reply()> request;
    std::string answer;
  };
  const std::string read = "as read";
  const std::vector<Case> cases = {
      {"import", sources / "held.txt", [&] { return import(sources / "held.txt"); }, kHeldElsewhere},
      {"read", project / "read.txt",
       [&] {
         return process.request("project_read_workspace_file", {{"projectId", id}, {"path", "read.txt"}});
       },
       kHeldElsewhere},
      {"guarded write", project / "write.txt",
       [&] {
         return process.request("project_write_workspace_file", {{"projectId", id},
                                                                 {"path", "write.txt"},
                                                                 {"content", "new"},
                                                                 {"expectedVersion", base::content_version(read)}});
       },
       kBusyForWrite},
  };
  for (const Case& c : cases) {
    std::ofstream(c.file) << read;
    Reply reply;
    {
      const Lease lease(c.file);  // opening the file here too would break it
      reply = c.request();
    }
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.error, c.answer) << c.name;
    EXPECT_EQ(bytes_in(c.file), read) << c.name;
  }
}

}  // namespace
}  // namespace mirevak::e2e

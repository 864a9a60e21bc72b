// A folder of the project swapped for a link to outside over and over while
// the workspace is read and written (what an agent working in the project
// could do): whatever lands between the check and the use, nothing outside
// is read, written, created or left behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/base64.h"
#include "project_test_support.h"
#include "projects/workspace_preview.h"
#include "projects/workspace_writing.h"

namespace mirevak::projects {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Puts a link to `target` in the place of folder `folder` and back, every
// half millisecond, until it is destroyed.
class FolderSwapper {
 public:
  FolderSwapper(fs::path folder, fs::path target)
      : folder_(std::move(folder)), target_(std::move(target)), thread_([this] { run(); }) {}
  ~FolderSwapper() {
    stop_ = true;
    thread_.join();
    // The real folder back in its place.
    if (fs::is_symlink(folder_)) {
      ::unlink(folder_.c_str());
      ::rename(aside().c_str(), folder_.c_str());
    }
  }

 private:
  fs::path aside() const { return folder_.string() + ".real"; }
  void run() {
    while (!stop_) {
      if (::rename(folder_.c_str(), aside().c_str()) == 0) {
        ::symlink(target_.c_str(), folder_.c_str());
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        ::unlink(folder_.c_str());
        ::rename(aside().c_str(), folder_.c_str());
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  fs::path folder_, target_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(WorkspaceLinkRace, NothingOutsideIsReadOrWrittenWhileAFolderIsSwappedForALink) {
  TempDir tmp;
  const fs::path root = tmp / "p";
  const fs::path outside = tmp / "outside";
  write_file(root / "sub/note.txt", "inside");
  write_file(outside / "note.txt", "OUTSIDE");
  write_file(tmp / "import.txt", "imported");
  fs::create_directories(tmp / "config");

  constexpr int kRounds = 1500;
  int reads = 0;
  {
    FolderSwapper swapper(root / "sub", outside);
    for (int i = 0; i < kRounds; ++i) {
      if (auto preview = read_workspace_file_preview(root, "sub/note.txt")) {
        ++reads;
        EXPECT_NE(preview->content, "OUTSIDE");
      }
      (void)write_workspace_file(root, "sub/note.txt", "written");
      (void)write_workspace_file_base64(root, "made.txt", base::encode_base64("made"), "sub");
      if (i % 10 == 0) (void)copy_file_into_workspace(root, (tmp / "import.txt").string(), "sub", tmp / "config");
    }
  }
  EXPECT_GT(reads, 0);
  // The outside folder holds exactly what it held: no replaced file, no
  // new one, no temporary file of a write.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(outside)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"note.txt"});
  EXPECT_EQ(read_all(outside / "note.txt"), "OUTSIDE");
}

}  // namespace
}  // namespace mirevak::projects

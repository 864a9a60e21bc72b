/*
 * Gives each test an empty folder, root_, which exists from SetUp until TearDown deletes it with
 * its contents. The helpers take paths relative to root_.
 */
#pragma once
// A temporary project folder per test, with small helpers to plant files
// and read them back.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/json.h"

namespace mirevak::workflows::test {

class ProjectDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes running at the same time out of each
    // other's folders.
    root_ = std::filesystem::temp_directory_path() / ("mv-workflows-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    // Resolves symbolic links in the temporary path; canonical needs an existing path, so this
    // follows the creation.
    root_ = std::filesystem::canonical(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void put(const std::string& rel, const std::string& bytes) {
    std::filesystem::create_directories((root_ / rel).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes can be read back at
    // once.
    std::ofstream(root_ / rel, std::ios::binary) << bytes;
  }
  std::string get(const std::string& rel) { return base::read_file(root_ / rel).value(); }
  Json get_json(const std::string& rel) { return json::to_value(json::parse_node(get(rel)).value()); }
  bool has(const std::string& rel) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as present.
    return ::lstat((root_ / rel).c_str(), &st) == 0;
  }
  // Modification time in nanoseconds, to show a file was not rewritten.
  long long mtime(const std::string& rel) {
    struct stat st {};
    // A missing file gives -1, so two equal results alone do not prove that it exists.
    if (::stat((root_ / rel).c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  }

  std::filesystem::path root_;
};

}  // namespace mirevak::workflows::test

// A project file replaced from the page keeps what it was: its permission
// bits and, where the program may give them, its owner and group. A file of
// another user replaced by the program running as root never becomes a
// root-owned set-user-id file.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files_within.h"
#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;

// Gives a set-id script to another user, replaces it through the program in three ways and checks
// that owner, group and mode come out unchanged. The mode alone would not do: set-user-id bits
// kept on a file that had become root's would let whoever runs it act as root. Each case starts
// from a newly made file, so none depends on the one before.
TEST(ReplacedFiles, KeepTheirOwnerAndGroupAndSetIdOnlyWithThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
  constexpr uid_t kNobody = 65534;
  store::testing::TempDir home;
  HeadlessProcess process{fs::canonical(home.path())};
  const fs::path project = fs::canonical(home.path()) / "project";
  fs::create_directories(project);
  const Reply added = process.request("project_add", {{"name", "Owners"}, {"path", project.string()}});
  ASSERT_TRUE(added.ok) << added.error;
  const Json id = added.value["id"];
  const std::string old = "#!/bin/sh\n";

  struct Case {
    std::string name;
    std::function<Reply()> replace;
  };
  const std::vector<Case> cases = {
      {"saved",
       [&] {
         return process.request("project_write_workspace_file",
                                {{"projectId", id}, {"path", "tool.sh"}, {"content", "echo saved\n"}});
       }},
      {"saved with the version read",
       [&] {
         // The version is computed from the old text, which matches because the loop writes that
         // text again before each case.
         return process.request("project_write_workspace_file", {{"projectId", id},
                                                                 {"path", "tool.sh"},
                                                                 {"content", "echo guarded\n"},
                                                                 {"expectedVersion", base::content_version(old)}});
       }},
      {"stored as an attachment",
       [&] {
         return process.request("project_create_workspace_file",
                                {{"projectId", id}, {"fileName", "tool.sh"}, {"contentBase64", "ZWNobyBzdG9yZWQK"}});
       }},
  };
  for (const Case& c : cases) {
    const fs::path file = project / "tool.sh";
    // Removed first so that the stream creates a new file instead of writing into the one the last
    // case left.
    fs::remove(file);
    std::ofstream(file) << old;
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    // Comes after chown, because a change of owner clears the set-id bits of an executable. 06755
    // is set-user-id (04000) plus set-group-id (02000) plus 0755.
    ASSERT_EQ(::chmod(file.c_str(), 06755), 0);
    const Reply reply = c.replace();
    ASSERT_TRUE(reply.ok) << c.name << ": " << reply.error;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody) << c.name;
    EXPECT_EQ(st.st_gid, kNobody) << c.name;
    // The mask drops the file type from st_mode and keeps the set-id, sticky and permission bits.
    EXPECT_EQ(st.st_mode & 07777, 06755u) << c.name;
  }
}

}  // namespace
}  // namespace mirevak::e2e

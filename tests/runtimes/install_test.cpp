/*
 * Runs the installer end to end against a local fake storage that serves the manifest and the
 * packages, with the tools folder and HOME in a temporary directory. A test publishes a manifest,
 * installs, then looks at the folders, the version records, the lookup results and the number of
 * package downloads. That count tells a reused install from a fresh one. Later installs in a test
 * start from what earlier ones left on disk, so the order of steps matters. PATH is inherited, so
 * a runtime on the machine itself can satisfy an install; tests that need it absent skip
 * themselves.
 */
#include "runtimes/install.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/async/runtime.h"
#include "fake_runtimes.h"
#include "fakes/fake_object_storage.h"
#include "runtimes/layout.h"
#include "runtimes/lookup.h"
#include "runtimes/manifest.h"
#include "runtimes/version_file.h"

namespace mirevak::runtimes {
namespace {

using namespace testing;
using mirevak::testing::ArchiveEntry;
using mirevak::testing::FakeObjectStorage;

// Member order matters: the installer is built from the runtime and the home folder, so it is
// declared after them and destroyed before them.
class InstallTest : public ::testing::Test {
 protected:
  TempDir home;
  ScopedEnv env;
  FakeObjectStorage storage;
  base::Runtime runtime;
  RuntimeInstaller installer{runtime, home / "tools", MV_BINARY_PATH};

  void SetUp() override {
    // The search for installed runtimes also looks in folders under HOME, so the real one must not
    // be seen.
    env.set("HOME", home.path().string());
    env.set(kManifestUrlVariable, storage.manifest_url());
  }
  // Stopped here, while the members still exist, because tasks spawned by the tests use the
  // fixture.
  void TearDown() override { runtime.stop(); }

  fs::path tools() const { return home / "tools"; }
  fs::path base(RuntimeKind kind) const { return install_dir(tools(), kind); }

  Status install(RuntimeKind kind) { return runtime.block_on(installer.install(kind)); }
  // Success gives a fixed text instead of an empty one, so an unexpected success shows up plainly
  // in a failed comparison.
  std::string error_of(RuntimeKind kind) {
    auto r = install(kind);
    return r ? std::string("(success)") : r.error().display();
  }
  // Skips a case that needs the runtime absent from the system folders.
  bool on_system(RuntimeKind kind) { return find_on_search_path(kind).has_value(); }

  // A folder that cannot be opened gives an empty list instead of an exception, so an empty result
  // does not prove that the folder exists. Names are sorted because directory order is
  // unspecified; ".version.json" comes first since a dot sorts before letters.
  std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(InstallTest, InstallsIntoVersionedFoldersThenFindsThemCurrent) {
  // FFmpeg gets a version explicitly, because the standard manifest has no entry for it otherwise.
  storage.publish_standard({.ffmpeg = "7.1"});
  for (RuntimeKind kind : kAllRuntimes) EXPECT_TRUE(install(kind)) << traits(kind).name;

  EXPECT_EQ(entries(base(RuntimeKind::Node)), (std::vector<std::string>{".version.json", "linux_x64-22.12.0"}));
  EXPECT_EQ(entries(base(RuntimeKind::Codex)), (std::vector<std::string>{".version.json", "linux_x64-0.40.0"}));
  // The record in the base folder names the folder in use. The one inside the version folder
  // describes only that folder, so its last field is empty.
  EXPECT_EQ(read_runtime_version_file(base(RuntimeKind::Node)),
            (RuntimeVersionFile{"linux_x64", "22.12.0", "22.12.0", "linux_x64-22.12.0"}));
  EXPECT_EQ(read_runtime_version_file(base(RuntimeKind::Codex) / "linux_x64-0.40.0"),
            (RuntimeVersionFile{"linux_x64", "0.40.0", "0.40.0", std::nullopt}));

  const fs::path node_bin = base(RuntimeKind::Node) / "linux_x64-22.12.0" / "bin";
  EXPECT_EQ(resolve_node_bin_dir(tools()), node_bin);
  EXPECT_TRUE(fs::is_symlink(node_bin / "npm")) << "npm stays the package's relative link";
  EXPECT_EQ(resolve_codex_executable(tools()), base(RuntimeKind::Codex) / "linux_x64-0.40.0" / "bin" / "codex");
  EXPECT_EQ(resolve_ffmpeg_bin_dir(tools()), base(RuntimeKind::Ffmpeg) / "linux_x64-7.1" / "bin");
  EXPECT_FALSE(fs::exists(base(RuntimeKind::Codex) / "linux_x64-0.40.0" / "__MACOSX"))
      << "the package root was the one top folder";
  // One download for each of the three runtimes. The count staying at 3 below shows that the
  // second round was answered from disk.
  EXPECT_EQ(storage.package_downloads(), 3u);

  // A second round downloads nothing.
  for (RuntimeKind kind : kAllRuntimes) EXPECT_TRUE(install(kind));
  EXPECT_EQ(storage.package_downloads(), 3u);
}

TEST_F(InstallTest, ABrokenPackageLeavesTheOldInstallInUse) {
  storage.publish_standard({});
  ASSERT_TRUE(install(RuntimeKind::Node));
  const auto old_bin = resolve_node_bin_dir(tools());
  ASSERT_TRUE(old_bin);

  // Version 22.13.0 is published without its node executable.
  auto broken = mirevak::testing::node_package_entries("22.13.0");
  // Only the node executable is dropped; the other entries stay, so the archive still unpacks and
  // the refusal comes from the check of its contents.
  std::erase_if(broken, [](const ArchiveEntry& e) { return e.path.ends_with("bin/node"); });
  storage.put_package("node-broken.tar.gz", mirevak::testing::build_tar_gz(broken));
  // The entry has no checksum, so the package is not turned down before that check.
  storage.set_manifest(
      Json{{"tools",
            {{"node", {{"version_linux_x64", "22.13.0"}, {"url_linux_x64", storage.url_of("node-broken.tar.gz")}}}}}});
  EXPECT_EQ(error_of(RuntimeKind::Node), "下载的 Node runtime 包缺少可执行 node");
  // The lookup must give the same folder as before the failed update, which means the record was
  // not switched to 22.13.0.
  EXPECT_EQ(resolve_node_bin_dir(tools()), old_bin);
  EXPECT_EQ(entries(base(RuntimeKind::Node)), (std::vector<std::string>{".version.json", "linux_x64-22.12.0"}))
      << "no staging folder or new version folder stays behind";
}

TEST_F(InstallTest, ChecksumAndHostileArchivesAreRefused) {
  if (on_system(RuntimeKind::Codex)) GTEST_SKIP() << "a system codex would count as installed";
  Json manifest = storage.publish_standard({});
  // Everything but the checksum stays valid, so the package is downloaded and then refused on the
  // comparison.
  manifest["tools"]["codex"]["sha256_linux_x64"] = std::string(64, '0');
  storage.set_manifest(manifest);
  std::string error = error_of(RuntimeKind::Codex);
  EXPECT_TRUE(error.starts_with("下载的 Codex runtime 校验失败: SHA-256 应为 0000")) << error;
  // The refusal comes before anything is created in the install folder.
  EXPECT_FALSE(fs::exists(base(RuntimeKind::Codex)));

  // The first entry alone would make a usable package, so the second must be what causes the
  // refusal. "codex/.." leads back to the unpacking folder and the other two ".." climb two levels
  // above it, hence the checks for a stray file in both the tools folder and the home folder.
  storage.put_package("evil.tar.gz", mirevak::testing::build_tar_gz({
                                         ArchiveEntry::executable("codex/bin/codex", "#!/bin/sh\necho 1.0\n"),
                                         ArchiveEntry::file("codex/../../../evil", "x"),
                                     }));
  storage.set_manifest(
      Json{{"tools", {{"codex", {{"version_linux_x64", "1.0"}, {"url_linux_x64", storage.url_of("evil.tar.gz")}}}}}});
  EXPECT_EQ(error_of(RuntimeKind::Codex), "runtime tar.gz 包含非法路径");
  EXPECT_FALSE(fs::exists(home / "evil"));
  EXPECT_FALSE(fs::exists(tools() / "evil"));
  EXPECT_EQ(entries(base(RuntimeKind::Codex)), std::vector<std::string>{}) << "staging folders removed";
}

TEST_F(InstallTest, ManifestFailuresAndGapsAreReportedUnlessARuntimeIsThere) {
  if (on_system(RuntimeKind::Codex)) GTEST_SKIP() << "a system codex would count as installed";
  struct Case {
    std::string manifest;
    int status;
    std::string expected;
  };
  // The rows fail at successive stages: the HTTP status, parsing, the lookup of the runtime, its
  // address and the download. The second row has its wrong type under "node" and still fails a
  // Codex install, because the manifest is parsed as a whole. In the fourth, an address of blanks
  // counts as none.
  const Case cases[] = {
      {"{}", 500, "拉取资源清单失败: HTTP 500 Internal Server Error"},
      {R"({"tools":{"node":{"version_win":22}}})", 200,
       "解析资源清单失败: invalid type: integer `22`, expected a string"},
      {R"({"tools":{}})", 200, "资源清单缺少 tools.codex"},
      {R"({"tools":{"codex":{"version_linux_x64":"1.0","url_linux_x64":"  "}}})", 200,
       "资源清单缺少当前平台 Codex 下载地址"},
      {R"({"tools":{"codex":{"version_linux_x64":"1.0","url_linux_x64":"ftp://x/c.zip"}}})", 200,
       "下载 Codex runtime 失败: "},
  };
  for (const auto& c : cases) {
    storage.set_manifest_text(c.manifest, c.status);
    // Only the start is compared, since the last row's message goes on with details of the
    // failure. The message after << is evaluated only on failure, and then runs another install.
    EXPECT_TRUE(error_of(RuntimeKind::Codex).starts_with(c.expected))
        << c.expected << " / " << error_of(RuntimeKind::Codex);
  }
  // No server is expected on port 1 of the loopback address, so the request ends without an HTTP
  // status.
  env.set(kManifestUrlVariable, "http://127.0.0.1:1/mirevak/version-vorn.json");
  EXPECT_TRUE(error_of(RuntimeKind::Codex).starts_with("拉取资源清单失败: "));

  // With a Codex on the search path, the same failures leave it in use.
  make_codex_dir(home / "system-bin", "0.30.0");
  // Put in front of the inherited PATH, so this copy is met before any other.
  env.set("PATH", (home / "system-bin").string() + ":" + std::getenv("PATH"));
  // The manifest address is still the unreachable one here; the next install reaches a manifest
  // that has no Codex entry.
  EXPECT_TRUE(install(RuntimeKind::Codex));
  env.set(kManifestUrlVariable, storage.manifest_url());
  storage.set_manifest_text(R"({"tools":{}})");
  EXPECT_TRUE(install(RuntimeKind::Codex));
}

TEST_F(InstallTest, FfmpegWithoutAPackageForThisPlatformUsesTheSystemOne) {
  storage.publish_standard({});
  make_ffmpeg_dir(home / "system-bin", "6.0");
  env.set("PATH", (home / "system-bin").string() + ":" + std::getenv("PATH"));
  EXPECT_TRUE(install(RuntimeKind::Ffmpeg)) << "the manifest has no FFmpeg entry at all";
  // The entry exists but has only Windows keys, which is a different gap from having no entry.
  storage.set_manifest(Json{{"tools", {{"ffmpeg", {{"version_win", "7.0"}, {"url_win", "https://x/f.zip"}}}}}});
  EXPECT_TRUE(install(RuntimeKind::Ffmpeg)) << "no package for this platform";

  // A failing FFmpeg update keeps the FFmpeg in place.
  storage.set_manifest(
      Json{{"tools", {{"ffmpeg", {{"version_linux_x64", "7.1"}, {"url_linux_x64", storage.url_of("missing.zip")}}}}}});
  EXPECT_TRUE(install(RuntimeKind::Ffmpeg));
  EXPECT_FALSE(fs::exists(base(RuntimeKind::Ffmpeg) / "linux_x64-7.1"));
}

TEST_F(InstallTest, UpgradeInstallsBesideTheOldVersionAndPrunesUnusableSiblings) {
  storage.publish_standard({.node = "22.12.0"});
  ASSERT_TRUE(install(RuntimeKind::Node));
  // A sibling that no longer holds a Node, and a folder of another name.
  fs::create_directories(base(RuntimeKind::Node) / "linux_x64-20.0.0");
  // Without the platform prefix this folder is outside what pruning may touch, although it holds
  // no Node either.
  fs::create_directories(base(RuntimeKind::Node) / "keepme");

  storage.publish_standard({.node = "22.13.0"});
  ASSERT_TRUE(install(RuntimeKind::Node));
  // "linux_x64-20.0.0" is gone because it was empty, while 22.12.0 stays because it still holds a
  // working Node: pruning goes by usability and not by age.
  EXPECT_EQ(entries(base(RuntimeKind::Node)),
            (std::vector<std::string>{".version.json", "keepme", "linux_x64-22.12.0", "linux_x64-22.13.0"}));
  EXPECT_EQ(read_runtime_version_file(base(RuntimeKind::Node))->install_dir, "linux_x64-22.13.0");
  EXPECT_EQ(resolve_node_bin_dir(tools()), base(RuntimeKind::Node) / "linux_x64-22.13.0" / "bin");
}

TEST_F(InstallTest, ALostVersionFileIsRewrittenWithoutADownload) {
  storage.publish_standard({});
  ASSERT_TRUE(install(RuntimeKind::Codex));
  // Both records have to go, since either one could still state the version. What remains is the
  // folder with its executable.
  fs::remove(base(RuntimeKind::Codex) / ".version.json");
  fs::remove(base(RuntimeKind::Codex) / "linux_x64-0.40.0" / ".version.json");
  const auto downloads = storage.package_downloads();
  ASSERT_TRUE(install(RuntimeKind::Codex));
  EXPECT_EQ(storage.package_downloads(), downloads);
  EXPECT_EQ(read_runtime_version_file(base(RuntimeKind::Codex))->install_dir, "linux_x64-0.40.0");
}

TEST_F(InstallTest, ConcurrentInstallsOfOneRuntimeDownloadOnce) {
  storage.publish_standard({});
  // Started as two tasks so that they really overlap.
  std::atomic<int> done{0};
  // Calling the blocking helper twice would run the installs one after the other and prove nothing
  // about overlap.
  for (int i = 0; i < 2; ++i) {
    auto task = [this, &done]() -> asio::awaitable<void> {
      Status s = co_await installer.install(RuntimeKind::Codex);
      EXPECT_TRUE(s);
      ++done;
    };
    runtime.spawn(std::move(task));
  }
  // Waits at most 600 times 50 ms, or 30 seconds. The tasks refer to the local counter, so the
  // test must not end before both have finished.
  for (int i = 0; i < 600 && done < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(done, 2);
  // Both tasks report success with a single download, so the second one made use of the first
  // one's install.
  EXPECT_EQ(storage.package_downloads(), 1u);
  EXPECT_EQ(entries(base(RuntimeKind::Codex)), (std::vector<std::string>{".version.json", "linux_x64-0.40.0"}));
}

// An agent launch takes a runtime as it is only where an install of it
// succeeded in this process and none is under way.
TEST_F(InstallTest, ARuntimeIsConfirmedOnlyAfterItsInstallAndNotWhileAnotherRuns) {
  storage.publish_standard({});
  EXPECT_FALSE(installer.confirmed(RuntimeKind::Codex)) << "nothing installed yet";
  ASSERT_TRUE(install(RuntimeKind::Codex));
  EXPECT_TRUE(installer.confirmed(RuntimeKind::Codex));
  EXPECT_FALSE(installer.confirmed(RuntimeKind::Ffmpeg)) << "another runtime's install confirms nothing";

  // A manifest address that takes the connection and never answers keeps
  // the next install under way until the address closes.
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is left at 0, so the system picks a free one, and getsockname reads it back for the
  // address below.
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // accept() is never called: the system completes connections into the listen queue by itself, so
  // the client connects and then waits for an answer.
  ASSERT_EQ(::listen(silent, 4), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
  env.set(kManifestUrlVariable, "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/manifest.json");
  std::atomic<bool> ended{false};
  auto task = [this, &ended]() -> asio::awaitable<void> {
    (void)co_await installer.install(RuntimeKind::Codex);
    ended = true;
  };
  runtime.spawn(std::move(task));
  bool seen_under_way = false;
  // The task starts on its own time, so the change is polled for, up to 500 times 10 ms, or 5
  // seconds.
  for (int i = 0; i < 500 && !seen_under_way; ++i) {
    seen_under_way = !installer.confirmed(RuntimeKind::Codex);
    if (!seen_under_way) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(seen_under_way) << "an install under way left the runtime confirmed";
  ::close(silent);
  // Closing the listener drops the queued connection, which makes the manifest request fail and
  // lets the install finish.
  for (int i = 0; i < 1000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(ended);
  // Without a manifest the copy in place stands, and is confirmed again.
  EXPECT_TRUE(installer.confirmed(RuntimeKind::Codex));
}

}  // namespace
}  // namespace mirevak::runtimes

// The Ark provider's local proxy: private folder, real ready deadline, and
// nothing left behind.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include <gmock/gmock.h>

#include "agent/ark_proxy.h"
#include "app/temp_home.h"

namespace mirevak::agent {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> proxy_folders() {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    if (entry.path().filename().string().rfind("mirevak-volc-proxy-", 0) == 0) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(ArkProxy, TargetHost) {
  EXPECT_EQ(ark_proxy_target("https://ARK.CN-SHANGHAI.volces.com/api/v3/"), "ark.cn-shanghai.volces.com");
  EXPECT_EQ(ark_proxy_target("https://example.com"), "ark.cn-beijing.volces.com");
}

// Each test gets a temporary folder of its own, so that tests running at the
// same time never see each other's proxy folders.
struct PrivateTemp {
  app::testing::TempDir dir;
  app::testing::ScopedEnv env;
  PrivateTemp() { env.set("TMPDIR", dir.path().string()); }
};

TEST(ArkProxy, StartsWithNodeAndCleansUp) {
  PrivateTemp temp;
  const auto before = proxy_folders();
  records::CodexSelectedModelConfig config{"ark", std::nullopt, "m", "https://ark.cn-beijing.volces.com/api/v3", "k"};
  std::optional<std::string> url;
  fs::path folder;
  {
    ArkProxySlot slot;
    url = slot.start(config, std::nullopt);
    ASSERT_TRUE(url) << "node did not start the proxy";
    EXPECT_THAT(*url, ::testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/api/v3"));
    for (const auto& f : proxy_folders()) {
      if (std::find(before.begin(), before.end(), f) == before.end()) folder = f;
    }
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  EXPECT_FALSE(fs::exists(folder));
}

TEST(ArkProxy, NoReadyLineWithinTheDeadline) {
  PrivateTemp temp;
  app::testing::TempDir dir;
  const fs::path node = dir / "node";
  std::ofstream(node) << "#!/bin/sh\nwhile true; do echo starting; sleep 0.1; done\n";
  fs::permissions(node, fs::perms::owner_all);
  const auto before = proxy_folders();
  records::CodexSelectedModelConfig config{"ark", std::nullopt, "m", "", ""};
  ArkProxySlot slot;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(slot.start(config, dir.path()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_EQ(proxy_folders(), before);
}

}  // namespace
}  // namespace mirevak::agent

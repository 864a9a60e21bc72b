#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "app/captured_log.h"
#include "app/temp_home.h"

namespace mirevak::app {
namespace {

namespace fs = std::filesystem;
using records::AppProject;
using records::AppSettings;
using testing::read_text;
using testing::write_text;

constexpr const char* kParseWarning = "解析设置文件失败，将使用默认设置。";

// The file that a record with every optional field absent becomes.
constexpr const char* kDefaultFile =
    "{\n"
    "  \"showInTray\": true,\n"
    "  \"minimizeToTrayOnClose\": true,\n"
    "  \"launchOnStartup\": false,\n"
    "  \"silentStartup\": false,\n"
    "  \"projects\": []\n"
    "}";

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(SettingsStoreTest, FirstLoadFallsBackToDefaultsAndWarnsOnlyWhenUnparsable) {
  AppSettings with_key;
  with_key.showInTray = false;
  with_key.mirevakApiKey = "k-1";

  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file
    AppSettings expected;
    std::size_t warnings;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, AppSettings{}, 0},
      {"empty object", std::string("{}"), AppSettings{}, 0},
      {"not UTF-8", std::string("{\"workspaceDir\":\"\xff\"}"), AppSettings{}, 0},
      {"not JSON", std::string("not json"), AppSettings{}, 1},
      {"empty file", std::string(""), AppSettings{}, 1},
      {"wrong type", std::string("{\"showInTray\":\"yes\"}"), AppSettings{}, 1},
      {"key twice", std::string("{\"showInTray\":false,\"showInTray\":false}"), AppSettings{}, 1},
      {"member key kept in memory", std::string("{\"showInTray\":false,\"mirevakApiKey\":\"k-1\"}"), with_key, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir dir;
    const fs::path file = dir / "settings.json";
    if (c.content) write_text(file, *c.content);
    testing::CapturedLog log(kSettingsLogTarget);

    SettingsStore store(file);
    EXPECT_EQ(store.load(), c.expected);
    EXPECT_EQ(log.count(kParseWarning), c.warnings);
    if (c.warnings) {
      EXPECT_EQ(log.count(file.string()), 1u);
    }
    // Reading never creates or repairs the file.
    EXPECT_EQ(fs::exists(file), c.content.has_value());
    if (c.content) {
      EXPECT_EQ(read_text(file), *c.content);
    }
  }
}

TEST(SettingsStoreTest, SaveDropsLogFolderAndMemberKeyAndWritesPrivatePrettyFile) {
  const testing::TempDir dir;
  const fs::path file = dir / "config" / "settings.json";
  write_text(file, R"({"mirevakApiKey":"secret","agentDeviceToken":"tok"})");
  SettingsStore store(file);
  ASSERT_EQ(store.load().mirevakApiKey, "secret");

  AppSettings saved = store.load();
  saved.appLogDir = "/var/log/somewhere";
  saved.agentDeviceToken.reset();
  ASSERT_TRUE(store.write(saved));

  EXPECT_EQ(read_text(file), kDefaultFile);
  EXPECT_EQ(mode_of(file), 0600u);
  const AppSettings cached = store.load();
  EXPECT_FALSE(cached.mirevakApiKey);
  EXPECT_FALSE(cached.appLogDir);
  EXPECT_EQ(cached, AppSettings{});

  // The file is read once: a hand edit is not seen by this store.
  write_text(file, R"({"showInTray":false})");
  EXPECT_TRUE(store.load().showInTray);
}

TEST(SettingsStoreTest, MissingFoldersAreCreatedPrivate) {
  const testing::TempDir dir;
  const fs::path file = dir / "a" / "b" / "settings.json";
  SettingsStore store(file);
  ASSERT_TRUE(store.write(AppSettings{}));
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
  EXPECT_EQ(mode_of(dir / "a" / "b"), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
}

TEST(SettingsStoreTest, FailedSaveKeepsCacheAndReportsTheFolder) {
  const testing::TempDir dir;
  write_text(dir / "blocker", "a file where a folder should be");
  SettingsStore store(dir / "blocker" / "settings.json");
  AppSettings changed;
  changed.silentStartup = true;

  auto saved = store.write(changed);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, AppError::Kind::Io);
  EXPECT_EQ(saved.error().path, (dir / "blocker").string());
  EXPECT_EQ(store.load(), AppSettings{});
}

TEST(SettingsStoreTest, ConcurrentUpdatesKeepEveryChangeInFileAndCache) {
  const testing::TempDir dir;
  const fs::path file = dir / "settings.json";
  SettingsStore store(file);
  constexpr int kThreads = 8;
  constexpr int kEach = 10;

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        auto saved = store.update([&](AppSettings& s) { s.projects.push_back(AppProject{id, id, "/p/" + id}); });
        EXPECT_TRUE(saved);
        // Readers run alongside the saves and always see a whole record.
        EXPECT_FALSE(store.load().projects.empty());
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const AppSettings cached = store.load();
  EXPECT_EQ(cached.projects.size(), static_cast<std::size_t>(kThreads * kEach));
  SettingsStore reread(file);
  EXPECT_EQ(reread.load(), cached);
}

}  // namespace
}  // namespace mirevak::app

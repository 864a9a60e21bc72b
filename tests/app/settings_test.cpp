/*
 * Runs SettingsStore on real files in temporary folders and checks what a load answers for good,
 * bad and missing content, and what a save leaves both on disk and in the cache. A further store
 * on the same path plays another process or a later start, because it shares the file but no
 * memory. Where warnings are counted, the log capture is set up before the store is used.
 */
#include "app/configuration/settings.h"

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

// Keeps the permission bits together with the set-id and sticky bits, so a stray special bit also
// fails a comparison with 0600. A failed stat() is reported and yields 0, as the struct starts
// zeroed.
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
  // A missing file and an empty object are silent, but an empty file is unparsable and warns. A
  // repeated key is refused even though both values agree. Each bad file must give one warning and
  // the complete defaults, not a partly read record.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, AppSettings{}, 0},
      {"empty object", std::string("{}"), AppSettings{}, 0},
      {"not UTF-8", std::string("{\"workspaceDir\":\"\xff\"}"), AppSettings{}, 1},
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
    // Installed before the store exists, so a warning from its constructor would be counted too.
    testing::CapturedLog log(kSettingsLogTarget);

    SettingsStore store(file);
    EXPECT_EQ(store.load(), c.expected);
    EXPECT_EQ(log.count(kParseWarning), c.warnings);
    // The warning has to name the file, or a user could not tell which one to repair.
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

// Two values must disappear in different ways: the member key is still in the record passed to
// write() and is dropped by the save, while the token is reset by the caller and must not come
// back from the old file.
TEST(SettingsStoreTest, SaveDropsLogFolderAndMemberKeyAndWritesPrivatePrettyFile) {
  const testing::TempDir dir;
  const fs::path file = dir / "config" / "settings.json";
  // write_text() sets no mode of its own, so the private mode checked below has to come from the
  // save.
  write_text(file, R"({"mirevakApiKey":"secret","agentDeviceToken":"tok"})");
  SettingsStore store(file);
  ASSERT_EQ(store.load().mirevakApiKey, "secret");

  AppSettings saved = store.load();
  saved.appLogDir = "/var/log/somewhere";
  saved.agentDeviceToken.reset();
  ASSERT_TRUE(store.write(saved));

  // Compared byte for byte: two-space indent, no newline at the end and no null for absent
  // members.
  EXPECT_EQ(read_text(file), kDefaultFile);
  EXPECT_EQ(mode_of(file), 0600u);
  // The key was readable from this store before the save; now the cache must agree with the file.
  const AppSettings cached = store.load();
  EXPECT_FALSE(cached.mirevakApiKey);
  EXPECT_FALSE(cached.appLogDir);
  EXPECT_EQ(cached, AppSettings{});

  // A change made by another process (or by hand) is seen.
  write_text(file, R"({"showInTray":false})");
  EXPECT_FALSE(store.load().showInTray);
}

// Two stores on one file stand for two processes: neither save undoes what
// the other saved, whether it is a change of one member or the page's whole
// record sent back.
TEST(SettingsStoreTest, SavesOfTwoProcessesKeepEachOthersChanges) {
  const testing::TempDir dir;
  const fs::path file = dir / "settings.json";
  SettingsStore first(file);
  SettingsStore second(file);
  EXPECT_EQ(first.load(), AppSettings{});
  EXPECT_EQ(second.load(), AppSettings{});

  // Both stores have cached the defaults by now. If the second update started from its cache, it
  // would write "b" alone and lose "a", so an update has to begin with what the file holds.
  ASSERT_TRUE(first.update([](AppSettings& s) { s.projects.push_back(AppProject{"a", "A", "/a"}); }));
  ASSERT_TRUE(second.update([](AppSettings& s) { s.projects.push_back(AppProject{"b", "B", "/b"}); }));
  EXPECT_EQ(first.load().projects.size(), 2u);

  // The page of the first process was given the record before the second
  // process moved the workspace; it sends it back with one change.
  AppSettings page = first.load_for_page();
  ASSERT_TRUE(second.update([](AppSettings& s) { s.workspaceDir = "/moved"; }));
  // This load sees the new folder but must not become the record that the page's copy is compared
  // with. Otherwise the folder missing from the page's copy would look like something the page had
  // removed.
  EXPECT_EQ(first.load().workspaceDir, "/moved");  // the process reads it for itself meanwhile
  page.silentStartup = true;
  ASSERT_TRUE(first.write(page));

  // The page changed only silentStartup against the record it was given, so only that is carried
  // over, and the folder and both projects stay.
  const AppSettings stored = SettingsStore(file).load();
  EXPECT_TRUE(stored.silentStartup);
  EXPECT_EQ(stored.workspaceDir, "/moved");
  EXPECT_EQ(stored.projects.size(), 2u);
  // The second store last saved before this write, so it passes only by noticing that the file has
  // changed.
  EXPECT_EQ(second.load(), stored);
}

// A file that exists but does not read loads as the defaults; the first
// save keeps it beside the new one and a warning names the copy.
TEST(SettingsStoreTest, AnUnreadableFileIsKeptBeforeTheFirstSave) {
  // Cut short, empty, not valid UTF-8, and valid JSON with a wrong type.
  const std::vector<std::string> contents = {"{\"projects\": [{\"id\": \"p\"", "", "{\"showInTray\":\"\xff\"}",
                                             "{\"showInTray\":\"yes\"}"};
  for (const auto& content : contents) {
    SCOPED_TRACE(content);
    const testing::TempDir dir;
    const fs::path file = dir / "settings.json";
    write_text(file, content);
    testing::CapturedLog log(kSettingsLogTarget);
    SettingsStore store(file);
    EXPECT_EQ(store.load(), AppSettings{});
    ASSERT_TRUE(store.update([](AppSettings& s) { s.silentStartup = true; }));

    // Only the start of the copy's name is known here, so the folder is searched by prefix.
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with("settings.json.unreadable-")) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_text(kept[0]), content);
    EXPECT_EQ(log.count(kept[0].string()), 1u);
    // A fresh store proves that the new file reads again and holds the change.
    EXPECT_TRUE(SettingsStore(file).load().silentStartup);
    // Later saves keep nothing more.
    ASSERT_TRUE(store.update([](AppSettings& s) { s.showInTray = false; }));
    std::size_t copies = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      copies += entry.path().filename().string().starts_with("settings.json.unreadable-");
    EXPECT_EQ(copies, 1u);
  }
}

// The outer folder is checked as well as the inner one: setting the mode on the last folder alone
// would leave "a" open to others.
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
  // A plain file in the folder's place makes the save fail for any user, even root, which tight
  // permissions would not.
  write_text(dir / "blocker", "a file where a folder should be");
  SettingsStore store(dir / "blocker" / "settings.json");
  AppSettings changed;
  changed.silentStartup = true;

  auto saved = store.write(changed);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, AppError::Kind::Io);
  // The error names the folder and not settings.json, because the folder is what cannot be made.
  EXPECT_EQ(saved.error().path, (dir / "blocker").string());
  // If the refused change stayed in the cache, the running process would show a setting that is
  // gone at the next start.
  EXPECT_EQ(store.load(), AppSettings{});
}

// Eight threads add ten projects each, with ids from "0-0" to "7-9". Unless reading, changing and
// writing happen under one lock, two updates can start from the same record and the total ends
// below 80.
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
  // This store has only the file to go by, so equality means that cache and file hold the same
  // projects in the same order.
  SettingsStore reread(file);
  EXPECT_EQ(reread.load(), cached);
}

}  // namespace
}  // namespace mirevak::app

// The database as the running program meets it from outside: a file it
// cannot open at start-up leaves the store unavailable and everything else
// working, and another program holding the write lock makes writes wait,
// never fail.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using store::testing::exec;
using store::testing::raw_connection;
using store::testing::single_text;

constexpr const char* kUnavailableText = "本地数据库无法打开，会话数据暂不可用（请修复或移走数据库文件后重启）: ";

std::string logs_text(const fs::path& config_dir) {
  std::string all;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(config_dir / "logs", ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

TEST(StoreStart, ADatabaseThatCannotBeOpenedLeavesTheStoreUnavailableAndTheRestWorking) {
  struct Case {
    const char* name;
    // Puts something that is not a usable database at the file's name.
    void (*plant)(const fs::path& file, const fs::path& elsewhere);
  };
  const Case cases[] = {
      {"a damaged file",
       [](const fs::path& file, const fs::path&) { std::ofstream(file, std::ios::binary) << std::string(8192, 'x'); }},
      {"a link to a database elsewhere",
       [](const fs::path& file, const fs::path& elsewhere) {
         auto other = raw_connection(elsewhere);
         exec(other, "CREATE TABLE kept (x)");
         fs::create_symlink(elsewhere, file);
       }},
      {"a folder", [](const fs::path& file, const fs::path&) { fs::create_directories(file / "inside"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store::testing::TempDir home;
    const fs::path config_dir = home.path() / "mirevakvorn";
    const fs::path elsewhere = home.path() / "elsewhere.sqlite";
    fs::create_directories(config_dir);
    c.plant(config_dir / "mirevakvorn.sqlite", elsewhere);
    const auto elsewhere_before = fs::exists(elsewhere) ? fs::file_size(elsewhere) : 0;

    HeadlessProcess process(home.path());
    for (const auto& [cmd, args] : std::vector<std::pair<std::string, Json>>{
             {"project_list_conversations", {{"projectId", "p"}}},
             {"conversation_list_message_page", {{"conversationId", "c"}}},
             {"conversation_append_message", {{"conversationId", "c"}, {"role", "user"}, {"content", "hi"}}},
         }) {
      Reply reply = process.request(cmd, args);
      ASSERT_FALSE(reply.ok) << cmd;
      EXPECT_TRUE(reply.error.starts_with(kUnavailableText)) << cmd << ": " << reply.error;
      EXPECT_GT(reply.error.size(), std::string(kUnavailableText).size()) << "the reason is missing";
    }
    // The rest of the program answers as usual.
    EXPECT_TRUE(process.request("renderer_health_ping").ok);
    Reply settings = process.request("get_settings");
    EXPECT_TRUE(settings.ok) << settings.error;
    EXPECT_EQ(process.close_input_and_wait(), 0);

    EXPECT_NE(logs_text(config_dir).find("starting without the local store"), std::string::npos);
    EXPECT_FALSE(fs::exists(config_dir / "crash.log"));
    // Nothing was written through the link.
    if (fs::exists(elsewhere)) {
      EXPECT_EQ(fs::file_size(elsewhere), elsewhere_before);
    }
  }
}

// Another program holds the write lock for less than the busy timeout while
// writes arrive: the first of the program's own writers waits in SQLite's
// busy wait, the others queue behind it and then behind each other (a fork
// copies a long conversation), for longer than the busy timeout in all.
// Every write must be stored. How many forks queue follows from how long
// one takes here, so that the queue outlasts the busy timeout but stays
// within the writers' own 60 s queue wait also under a sanitizer.
TEST(StoreWrites, AnOutsideWriterHoldingTheLockWithinTheBusyTimeoutFailsNoWrite) {
  store::testing::TempDir home;
  HeadlessProcess process(home.path());
  const fs::path file = process.config_dir() / "mirevakvorn.sqlite";
  ASSERT_TRUE(process.request("project_list_conversations", {{"projectId", "p1"}}).ok);
  {
    auto connection = raw_connection(file);
    exec(connection,
         "INSERT INTO projects (id, name, path, created_at, updated_at)"
         " VALUES ('p1', 'Demo', '/demo', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z');"
         "INSERT INTO conversations (id, project_id, title, created_at, updated_at)"
         " VALUES ('c1', 'p1', 'T', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z');"
         "INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
         " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 15000)"
         " SELECT 'seed-' || i, 'c1', 'user', 'message ' || i, '{}', '2024-01-01T00:00:00Z' FROM n");
  }

  const auto fork_began = std::chrono::steady_clock::now();
  ASSERT_TRUE(process.request("conversation_fork", {{"conversationId", "c1"}}).ok);
  const double fork_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fork_began).count();
  // At least two seconds of forks behind the held lock, at most about thirty.
  const int most = std::clamp(static_cast<int>(30.0 / fork_seconds), 1, 6);
  const int forks = std::min(most, static_cast<int>(std::ceil(2.0 / fork_seconds)) + 1);

  // Half a second less than the program's busy timeout of 5 s.
  constexpr auto kHold = std::chrono::milliseconds(4500);
  std::atomic<bool> holding{false};
  std::thread outside([&] {
    auto connection = raw_connection(file);
    exec(connection, "BEGIN IMMEDIATE");
    holding = true;
    std::this_thread::sleep_for(kHold);
    exec(connection, "COMMIT");
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  for (int i = 1; i <= forks; ++i) {
    process.send(i, "conversation_fork", {{"conversationId", "c1"}});
    process.send(forks + i, "conversation_append_message",
                 {{"conversationId", "c1"}, {"role", "user"}, {"content", "m" + std::to_string(i)}});
  }
  std::vector<std::string> errors;
  for (int i = 1; i <= 2 * forks; ++i) {
    Reply reply = process.answer(i);
    if (!reply.ok) errors.push_back(reply.error);
  }
  outside.join();
  EXPECT_TRUE(errors.empty()) << errors.size() << " writes failed, the first: " << errors.front();
  EXPECT_EQ(process.close_input_and_wait(), 0);
  auto connection = raw_connection(file);
  // The first conversation, the fork that was timed and the queued forks.
  EXPECT_EQ(single_text(connection, "SELECT count(*) FROM conversations"), std::to_string(2 + forks));
}

}  // namespace
}  // namespace mirevak::e2e

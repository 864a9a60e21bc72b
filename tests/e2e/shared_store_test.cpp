// Two running programs on one configuration folder, with an outside reader
// on the database file at the same time: every write answered `ok` must be
// in the file afterwards, and the file must stay sound.

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "headless_process.h"
#include "store/store_test_support.h"

namespace mirevak::e2e {
namespace {

namespace fs = std::filesystem;
using store::testing::column_texts;
using store::testing::exec;
using store::testing::raw_connection;
using store::testing::single_text;

// Runs the sqlite3 shell on the file again and again until stopped, as a
// user's own query or a backup tool would.
class OutsideReader {
 public:
  explicit OutsideReader(const fs::path& file)
      : thread_([this, command = "sqlite3 '" + file.string() + "' 'select count(*) from messages' >/dev/null 2>&1"] {
          while (!stop_) {
            if (std::system(command.c_str()) == 0) ++runs_;
          }
        }) {}
  ~OutsideReader() { stop(); }
  int stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return runs_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> runs_{0};
  std::thread thread_;
};

TEST(SharedStoreTest, TwoProcessesAndAnOutsideReaderLoseNoAnsweredWrite) {
  store::testing::TempDir home;
  HeadlessProcess first(home.path());
  HeadlessProcess second(home.path());
  const fs::path file = first.config_dir() / "mirevakvorn.sqlite";

  // The first command creates the database; the project row is written
  // directly, as its commands live elsewhere.
  ASSERT_TRUE(first.request("project_list_conversations", {{"projectId", "p1"}}).ok);
  {
    auto connection = raw_connection(file);
    exec(connection,
         "INSERT INTO projects (id, name, path, created_at, updated_at)"
         " VALUES ('p1', 'Demo', '/demo', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')");
  }
  Reply conversation = first.request("conversation_create", {{"projectId", "p1"}, {"title", "shared"}});
  ASSERT_TRUE(conversation.ok) << conversation.error;
  const std::string id = conversation.value["id"].get<std::string>();

  OutsideReader reader(file);
  constexpr int kRounds = 4;
  constexpr int kPerRound = 100;
  std::set<std::string> acknowledged;
  std::vector<std::string> errors;
  int next = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Both programs get a burst at once; the answers are collected after.
    for (int i = 0; i < kPerRound; ++i) {
      for (HeadlessProcess* process : {&first, &second}) {
        ++next;
        process->send(next, "conversation_append_message",
                      {{"conversationId", id}, {"role", "user"}, {"content", "m" + std::to_string(next)}});
      }
    }
    for (int n = next - 2 * kPerRound + 1; n <= next; ++n) {
      HeadlessProcess& process = n % 2 == 1 ? first : second;
      Reply reply = process.answer(n);
      if (reply.ok)
        acknowledged.insert(reply.value["id"].get<std::string>());
      else
        errors.push_back(reply.error);
    }
  }
  EXPECT_GT(reader.stop(), 0) << "the outside reader never ran";
  EXPECT_EQ(first.close_input_and_wait(), 0);
  EXPECT_EQ(second.close_input_and_wait(), 0);

  EXPECT_TRUE(errors.empty()) << errors.size() << " writes failed, the first: " << errors.front();
  auto connection = raw_connection(file);
  EXPECT_EQ(single_text(connection, "PRAGMA integrity_check"), "ok");
  const auto stored = column_texts(connection, "SELECT id FROM messages");
  const std::set<std::string> present(stored.begin(), stored.end());
  std::vector<std::string> missing;
  for (const auto& message : acknowledged)
    if (!present.count(message)) missing.push_back(message);
  EXPECT_TRUE(missing.empty()) << missing.size() << " answered messages are missing";
  EXPECT_EQ(acknowledged.size(), std::size_t{2} * kRounds * kPerRound);

  // Both ended normally, so the database file alone holds every message: a
  // copy of it without its log misses none.
  const fs::path copy = home.path() / "copy.sqlite";
  fs::copy_file(file, copy);
  auto copied = raw_connection(copy);
  EXPECT_EQ(single_text(copied, "SELECT count(*) FROM messages"), std::to_string(stored.size()));
}

}  // namespace
}  // namespace mirevak::e2e

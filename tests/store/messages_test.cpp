// The messages store: trimming and checks of what is written, the updates of
// the owning conversation, saving under a caller's id, listing order and the
// strict reading of rows.

#include "store/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/text.h"
#include "message_test_support.h"

namespace mirevak::store {
namespace {

using records::ProjectionMessage;
using testing::must;

// Runs the message store against a real database in a temporary folder and checks both what each
// call returns and what it leaves in the tables. The store gets database() for its writes and
// lists, while text_of reads back over the fixture's own connection, so a check sees committed
// rows and not the caller's copy. Messages hang on the seeded conversation c1, whose time columns
// show whether a write touched it. Tests that compare times pass the fake clock; the others leave
// that argument out.
class MessagesTest : public testing::MessageDatabaseTest {
 protected:
  // 1,700,000,000,000 ms is 2023-11-14T22:13:20 UTC on a whole second, which is why the expected
  // texts carry no fraction.
  base::FakeClock clock{base::from_unix_millis(1'700'000'000'000)};
};

TEST_F(MessagesTest, AppendTrimsTextsAndDefaultsTheMetadata) {
  struct Case {
    std::string content;
    std::optional<std::string> metadata;
    std::string stored_content;
    std::string stored_metadata;
  };
  // U+3000 is trimmed too, so trimming is not limited to ASCII blanks, while the line break inside
  // a text survives. Blank metadata counts as none and becomes {}; other metadata is trimmed but
  // not parsed, so "not json" is stored as it stands.
  const Case cases[] = {
      {"  hello  ", std::nullopt, "hello", "{}"},
      {"\u3000你好\n", std::string("   "), "你好", "{}"},
      {"\tline one\nline two\r\n", std::string(R"(  {"a":1}  )"), "line one\nline two", R"({"a":1})"},
      {"x", std::string("not json"), "x", "not json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto message = must(append_message(database(), " c1 ", " user ", c.content, c.metadata, clock));
    EXPECT_TRUE(message.id.starts_with("message-"));
    EXPECT_EQ(message.conversationId, "c1");
    EXPECT_EQ(message.role, "user");
    EXPECT_EQ(message.content, c.stored_content);
    EXPECT_EQ(message.metadataJson, c.stored_metadata);
    EXPECT_EQ(message.createdAt, "2023-11-14T22:13:20+00:00");
    // Reads the row itself, since a trimmed return value would not prove that the trimmed text was
    // stored.
    EXPECT_EQ(text_of("SELECT content FROM messages WHERE id = '" + message.id + "'"), c.stored_content);
  }
  // Both columns must move with an append; the fixture created c1 with updated_at 't0'.
  EXPECT_EQ(text_of("SELECT updated_at || ' ' || last_message_at FROM conversations WHERE id = 'c1'"),
            "2023-11-14T22:13:20+00:00 2023-11-14T22:13:20+00:00");
}

TEST_F(MessagesTest, BlankInputIsRefusedBeforeTheDatabaseIsOpened) {
  // With the file's folder gone, any attempt to open a connection fails with
  // a SQLite error; the checks must answer first.
  std::filesystem::remove_all(dir_.path());
  struct Case {
    std::string message_id, conversation, role, content, error;
  };
  // Rows with several blank fields fix the order of the checks: the second has neither role nor
  // content and reports the role, the last has nothing and reports the message id.
  const Case cases[] = {
      {"m", " \u3000", "user", "x", "无效输入: 会话 ID 不能为空"},
      {"m", "c1", "  ", "", "无效输入: 消息角色不能为空"},
      {"m", "c1", "user", "\n\t", "无效输入: 消息内容不能为空"},
      {" ", "", "", "", "无效输入: 消息 ID 不能为空"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto saved = save_message(database(), c.message_id, c.conversation, c.role, c.content, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().display(), c.error);
    // Appending takes no message id, so the row that is about a blank one has no counterpart
    // there.
    if (!base::is_blank(c.message_id)) {
      auto appended = append_message(database(), c.conversation, c.role, c.content, std::nullopt);
      ASSERT_FALSE(appended);
      EXPECT_EQ(appended.error().display(), c.error);
    }
  }
}

TEST_F(MessagesTest, WritingToAnUnknownConversationFailsOnTheForeignKeyAndStoresNothing) {
  auto appended = append_message(database(), "nope", "user", "hi", std::nullopt);
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().display(), "SQLite 错误: FOREIGN KEY constraint failed");
  auto saved = save_message(database(), "m1", "nope", "user", "hi", std::nullopt);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, AppError::Kind::Sqlite);
  // One count covers both refused calls: neither may leave a row behind.
  EXPECT_EQ(text_of("SELECT count(*) FROM messages"), "0");
}

TEST_F(MessagesTest, SaveInsertsThenUpdatesInPlaceKeepingCreationTime) {
  // The padded id is stored as "m1", so the second save below meets the same row.
  auto first = must(save_message(database(), " m1 ", "c1", "assistant", "draft", std::nullopt, clock));
  EXPECT_EQ(first.id, "m1");
  const std::string created = first.createdAt;

  clock.advance(std::chrono::seconds(5));
  auto second = must(save_message(database(), "m1", "c1", "tool", " final ", std::string(R"({"k":true})"), clock));
  // Role, content and metadata are replaced, but createdAt is still the first save's although the
  // clock has moved on five seconds.
  EXPECT_EQ(second, (ProjectionMessage{"m1", "c1", "tool", "final", R"({"k":true})", created}));
  EXPECT_EQ(text_of("SELECT updated_at || ' ' || last_message_at FROM conversations WHERE id = 'c1'"),
            "2023-11-14T22:13:25+00:00 2023-11-14T22:13:25+00:00");
  EXPECT_EQ(text_of("SELECT count(*) FROM messages"), "1");
}

TEST_F(MessagesTest, SaveRefusesAMessageOfAnotherConversationAndChangesNothing) {
  add_conversation("c2");
  must(save_message(database(), "m1", "c1", "assistant", "original", std::nullopt, clock));
  // Joins id and time of every conversation, so a touch on either the owner c1 or the named c2
  // would show.
  const std::string before = text_of("SELECT group_concat(id || updated_at, ',') FROM conversations");

  // Without this step a wrong update of c1 would write the time it already has and go unnoticed.
  clock.advance(std::chrono::seconds(5));
  auto moved = save_message(database(), "m1", "c2", "assistant", "changed", std::nullopt, clock);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().display(), "无效输入: 消息不属于指定会话，无法更新");
  EXPECT_EQ(text_of("SELECT conversation_id || ':' || content FROM messages WHERE id = 'm1'"), "c1:original");
  EXPECT_EQ(text_of("SELECT group_concat(id || updated_at, ',') FROM conversations"), before);
}

TEST_F(MessagesTest, ListsInCreationThenIdOrderAndUnknownIdsAreEmpty) {
  add_conversation("c2");
  // Inserted as b, a with one shared time, so the expected a, b can only come from the id. z sorts
  // first because its seconds read 00.5 against 01, and "other" has an early time but belongs to
  // c2.
  add_message("b", "c1", "2024-01-01T00:00:01+00:00");
  add_message("a", "c1", "2024-01-01T00:00:01+00:00");
  add_message("z", "c1", "2024-01-01T00:00:00.5+00:00");
  add_message("other", "c2", "2024-01-01T00:00:00+00:00");

  auto listed = must(list_messages(database(), "c1"));
  std::vector<std::string> ids;
  for (const auto& m : listed) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"z", "a", "b"}));

  EXPECT_TRUE(must(list_messages(database(), "unknown")).empty());
  EXPECT_TRUE(must(list_messages(database(), "   ")).empty());
  // The id is used as given, not trimmed.
  EXPECT_TRUE(must(list_messages(database(), " c1")).empty());
}

TEST_F(MessagesTest, ARowThatIsNotTextFailsTheWholeRead) {
  add_message("ok", "c1", "2024-01-01T00:00:00+00:00");
  // X'00FF' is a blob, which SQLite keeps as a blob even in a text column. add_message binds
  // strings and could not make such a row.
  sql("INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
      " VALUES ('bad', 'c1', 'user', X'00FF', '{}', '2024-01-01T00:00:01+00:00')");
  auto listed = list_messages(database(), "c1");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, AppError::Kind::Sqlite);

  auto connection = connect();
  auto fetched = fetch_message(connection, "bad");
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().kind, AppError::Kind::Sqlite);
  // A missing row is a success with an empty value, unlike the unreadable row above, which is an
  // error.
  EXPECT_FALSE(must(fetch_message(connection, "missing")).has_value());
}

TEST_F(MessagesTest, ConcurrentSavesOfOneNewIdAllSucceed) {
  // Each save reads and writes inside one write transaction, so the saves
  // that come second update the row instead of failing on its primary key.
  constexpr int kThreads = 6;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      auto saved = save_message(database(), "shared", "c1", "assistant", "v" + std::to_string(i), std::nullopt);
      if (!saved) ++failures;
    });
  }
  // Joining comes before the counter is read, and a thread still joinable when the vector is
  // destroyed would end the process.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(text_of("SELECT count(*) FROM messages WHERE id = 'shared'"), "1");
}

}  // namespace
}  // namespace mirevak::store

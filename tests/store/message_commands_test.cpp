// The message commands' bodies: defaults of absent arguments and the JSON
// answers the page receives.

#include "store/message_commands.h"

#include <gtest/gtest.h>

#include "message_test_support.h"

namespace mirevak::store {
namespace {

using testing::must;

// Calls the command bodies directly and compares their records, or the compact JSON made from
// them, with what the page should receive. The fixture adds nothing to its base, whose
// conversation c1 the tests write into. Absent arguments are passed as std::nullopt, which is
// distinct from an explicit zero.
class MessageCommandsTest : public testing::MessageDatabaseTest {};

TEST_F(MessageCommandsTest, AbsentLimitsTakeTheDefaults) {
  // 260 exceeds every default and cap tested below, and the user role makes the same rows count as
  // prompts.
  for (int i = 0; i < 260; ++i) add_message(fmt::format("m{:03}", i), "c1", testing::stamp(i), "{}", "user", "p");

  auto page = must(conversation_list_message_page(database(), "c1", std::nullopt, std::nullopt));
  EXPECT_EQ(page.messages.size(), 100u);
  EXPECT_EQ(page.totalCount, 260);
  // An explicit 0 doesn't select the default of 100 but is raised to the minimum of 20. With a
  // cursor given, the total is left out.
  auto small = must(conversation_list_message_page(database(), "c1", page.beforeCursor, 0u));
  EXPECT_EQ(small.messages.size(), 20u);
  EXPECT_EQ(small.totalCount, std::nullopt);

  EXPECT_EQ(must(conversation_list_user_prompt_history(database(), "c1", std::nullopt)).size(), 50u);
  EXPECT_EQ(must(conversation_list_user_prompt_history(database(), "c1", 500u)).size(), 200u);
  EXPECT_EQ(must(conversation_list_messages(database(), "c1")).size(), 260u);
}

TEST_F(MessageCommandsTest, AppendAnswersTheStoredMessage) {
  auto message = must(conversation_append_message(database(), "c1", "user", " hi ", std::nullopt));
  const std::string json = records::to_compact(message);
  // The content is stored trimmed and absent metadata becomes "{}". Doubled braces are fmt's
  // escape for literal ones.
  EXPECT_EQ(json, fmt::format(R"({{"id":"{}","conversationId":"c1","role":"user","content":"hi",)"
                              R"("metadataJson":"{{}}","createdAt":"{}"}})",
                              message.id, message.createdAt));
  // Reading back gives identical JSON, so the answer to an append matches the stored row.
  EXPECT_EQ(records::to_compact(must(conversation_list_messages(database(), "c1"))), "[" + json + "]");

  auto blank = conversation_append_message(database(), " ", "user", "x", std::nullopt);
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().display(), "无效输入: 会话 ID 不能为空");
  // A blank id is refused as invalid input, but an unknown one gets as far as the insert, where
  // the foreign key rejects it.
  auto unknown = conversation_append_message(database(), "missing", "user", "x", std::string(R"({"a":1})"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().display(), "SQLite 错误: FOREIGN KEY constraint failed");
}

TEST_F(MessageCommandsTest, ListingsOfABlankOrUnknownConversationAreEmpty) {
  // Unlike appending, listing treats a blank id as a conversation without messages. The total is 0
  // and not null because no cursor is passed.
  for (const char* id : {"", "  ", "missing"}) {
    EXPECT_EQ(records::to_compact(must(conversation_list_messages(database(), id))), "[]");
    EXPECT_EQ(records::to_compact(must(conversation_list_message_page(database(), id, std::nullopt, std::nullopt))),
              R"({"messages":[],"beforeCursor":null,"hasMore":false,"totalCount":0})");
    EXPECT_EQ(records::to_compact(must(conversation_list_user_prompt_history(database(), id, std::nullopt))), "[]");
  }
}

}  // namespace
}  // namespace mirevak::store

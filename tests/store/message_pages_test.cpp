// Pages of a conversation's messages and the user's prompt history: sizes,
// cursors, the widening of a page to a whole agent task (every message in
// the widened range included), and the prompt history's filters.

#include "store/message_pages.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "message_test_support.h"
#include "store/message_metadata.h"

namespace mirevak::store {
namespace {

using records::MessageCursorRecord;
using records::ProjectionMessage;
using testing::must;
using testing::task_metadata;

// "2024-01-01T00:00:07+00:00" style stamps that sort by number.
std::string mid(int i) { return fmt::format("m{:03}", i); }

// Keeps the page's order, so comparing with range_ids checks sequence as well as membership.
std::vector<std::string> ids_of(const MessagePage& page) {
  std::vector<std::string> ids;
  for (const auto& m : page.messages) ids.push_back(m.id);
  return ids;
}
// Both ends are included: range_ids(10, 29) gives 20 ids.
std::vector<std::string> range_ids(int from, int to) {
  std::vector<std::string> ids;
  for (int i = from; i <= to; ++i) ids.push_back(mid(i));
  return ids;
}

class MessagePagesTest : public testing::MessageDatabaseTest {
 protected:
  // Messages m000.. with rising time stamps; `metadata` picks each one's.
  void add_numbered(int count, const std::function<std::string(int)>& metadata = {}) {
    // A single transaction avoids a commit for each row, and it ends before a page is read, so the
    // reader sees all the rows.
    auto connection = connect();
    testing::exec(connection, "BEGIN");
    for (int i = 0; i < count; ++i) {
      // An empty std::function tests false, so callers without metadata get "{}". Ids and stamps
      // rise together, which lets the tests name a time range by message numbers.
      must(
          connection.execute("INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
                             " VALUES (?1, 'c1', 'assistant', 'text', ?2, ?3)",
                             mid(i), metadata ? metadata(i) : std::string("{}"), testing::stamp(i)));
    }
    testing::exec(connection, "COMMIT");
  }
  MessagePage page(const std::optional<MessageCursorRecord>& cursor, std::uint32_t size) {
    return must(list_message_page(database(), "c1", cursor, size));
  }
};

TEST_F(MessagePagesTest, PageSizeIsClampedToTwentyThroughTwoHundred) {
  add_numbered(250);
  // 250 messages are more than the upper bound of 200, so a result of 200 comes from the clamp and
  // not from running out of rows.
  const std::pair<std::uint32_t, std::size_t> cases[] = {{0, 20}, {5, 20}, {20, 20}, {57, 57}, {200, 200}, {1000, 200}};
  for (auto [asked, got] : cases) {
    SCOPED_TRACE(asked);
    auto p = page(std::nullopt, asked);
    EXPECT_EQ(p.messages.size(), got);
    // Whatever the size, the page ends at the newest message; a smaller page drops older ones.
    EXPECT_EQ(p.messages.back().id, mid(249));
  }
}

TEST_F(MessagePagesTest, WalksBackThroughThirtyMessages) {
  add_numbered(30);
  auto newest = page(std::nullopt, 20);
  EXPECT_EQ(ids_of(newest), range_ids(10, 29));
  // The cursor names the oldest message of the page and is exclusive: the next page ends at m009,
  // neither repeating nor skipping m010.
  ASSERT_TRUE(newest.beforeCursor);
  EXPECT_EQ(newest.beforeCursor->createdAt, testing::stamp(10));
  EXPECT_EQ(newest.beforeCursor->id, mid(10));
  EXPECT_TRUE(newest.hasMore);
  EXPECT_EQ(newest.totalCount, 30);
  EXPECT_EQ(records::to_compact(newest).substr(0, 12), R"({"messages":)");

  auto older = page(newest.beforeCursor, 20);
  EXPECT_EQ(ids_of(older), range_ids(0, 9));
  EXPECT_FALSE(older.hasMore);
  // Only a page asked for without a cursor carries the total, so a caller has to keep it from the
  // first page.
  EXPECT_EQ(older.totalCount, std::nullopt);

  // A cursor older than every message gives an empty page, not an error. Its total is null because
  // a cursor was given, whereas an empty conversation read from the start reports 0.
  auto none = page(MessageCursorRecord{"2000-01-01T00:00:00+00:00", "a"}, 20);
  EXPECT_TRUE(none.messages.empty());
  EXPECT_EQ(none.beforeCursor, std::nullopt);
  EXPECT_FALSE(none.hasMore);
  EXPECT_EQ(none.totalCount, std::nullopt);
  EXPECT_EQ(records::to_compact(none), R"({"messages":[],"beforeCursor":null,"hasMore":false,"totalCount":null})");
}

TEST_F(MessagePagesTest, EqualTimesOnBothSidesOfTheCursorAreSplitById) {
  // With one stamp for all 25 messages, only the id can order them. Paging by time alone would
  // either lose m000 to m004 or return the first page's messages again.
  for (int i = 0; i < 25; ++i) add_message(mid(i), "c1", "2024-01-01T00:00:00+00:00");
  auto newest = page(std::nullopt, 20);
  EXPECT_EQ(ids_of(newest), range_ids(5, 24));
  auto older = page(newest.beforeCursor, 20);
  EXPECT_EQ(ids_of(older), range_ids(0, 4));
}

TEST_F(MessagePagesTest, EmptyOrUnknownConversationGivesAnEmptyPage) {
  // c1 exists but has no messages, "unknown" has no row and the last is blank; callers can't tell
  // these apart from the page.
  for (const char* id : {"c1", "unknown", "  "}) {
    auto p = must(list_message_page(database(), id, std::nullopt, 100));
    EXPECT_TRUE(p.messages.empty());
    EXPECT_FALSE(p.hasMore);
    EXPECT_EQ(p.beforeCursor, std::nullopt);
    EXPECT_EQ(p.totalCount, 0);
  }
}

TEST_F(MessagePagesTest, WideningReachesTheTasksFirstMessageAndKeepsInterleavedOnes) {
  // 60 messages; task T spans m020..m049 with other messages in between
  // (another task's, plain ones and unreadable metadata).
  add_numbered(60, [](int i) -> std::string {
    // The order of the checks decides the owner. 20 % 7 is 6 and 20 % 11 is 9, so m020 is T's;
    // m021 and m042 go to the other task, m022 and m033 are plain, and m039 can't be parsed.
    if (i >= 20 && i < 50) {
      if (i % 7 == 0) return task_metadata("codex-turn-other");
      if (i % 11 == 0) return "{}";
      if (i == 39) return "not json";
      return task_metadata("codex-turn-T");
    }
    return "{}";
  });
  // The newest 20 are m040..m059; m040 belongs to T (40 % 7 != 0, 40 % 11 != 0).
  auto newest = page(std::nullopt, 20);
  // The page grows from 20 to 40 messages. Widening moves the start of the range and does not
  // filter, so the other task's and plain messages in between stay.
  EXPECT_EQ(ids_of(newest), range_ids(20, 59)) << "the page begins at T's first message, m020";
  EXPECT_EQ(newest.beforeCursor->id, mid(20));
  EXPECT_TRUE(newest.hasMore);
  EXPECT_EQ(newest.totalCount, 60);

  // The cursor follows the widened start. Had it stayed at m040, this page would repeat messages
  // already shown.
  auto older = page(newest.beforeCursor, 20);
  EXPECT_EQ(ids_of(older), range_ids(0, 19));
  EXPECT_FALSE(older.hasMore);
}

TEST_F(MessagePagesTest, NoWideningWhenTheOldestMessageHasNoTask) {
  const std::string cases[] = {"{}", "not json", R"({"codexTaskId":"   "})", R"({"codexTaskId":5})",
                               R"(["codexTaskId"])"};
  for (const auto& metadata : cases) {
    SCOPED_TRACE(metadata);
    sql("DELETE FROM messages");
    // m020 is the oldest of the newest 20, and everything around it belongs to T, back to m000. A
    // lookup that used any other message's task would widen the page to m000.
    add_numbered(40, [&](int i) { return i == 20 ? metadata : task_metadata("codex-turn-T"); });
    EXPECT_EQ(ids_of(page(std::nullopt, 20)), range_ids(20, 39));
  }
}

TEST_F(MessagePagesTest, TaskIdsAreMatchedAfterTrimmingAndUnescaping) {
  // The same task written with blanks around it, with a JSON escape, and
  // inside metadata that holds other escapes.
  add_numbered(40, [](int i) -> std::string {
    switch (i) {
      case 5: return R"({"codexTaskId":"  codex-turn-\u0054  "})";
      case 6: return R"({"note":"a \"quoted\" word","codexTaskId":"codex-turn-T"})";
      case 7: return R"({"codexTaskId":"codex-turn-T","codexTaskId":"codex-turn-U"})";
      case 8: return R"({"codexTaskId":"codex-turn-TT"})";
      default: return i >= 20 ? task_metadata("codex-turn-T") : std::string("{}");
    }
  });
  auto newest = page(std::nullopt, 20);
  // m005 is the earliest match. m007 and m008 come along because they lie in the range, not
  // because they match.
  EXPECT_EQ(ids_of(newest), range_ids(5, 39));
}

TEST_F(MessagePagesTest, TheTaskLookupFindsEveryMessageTheExactReadingGivesTheTask) {
  // The task's first message (m005) in forms that SQL's JSON functions read
  // otherwise than the exact reading does, and look-alikes that are not the
  // task's. The page starts at m005 exactly when m005 belongs to the task.
  const std::pair<std::string, bool> cases[] = {
      {R"({"codexTaskId":"codex-turn-T"})", true},
      {R"({"codexTaskId":" codex-turn-T\t"})", true},
      {"{\"codexTaskId\":\"\u3000codex-turn-T\u00a0\"}", true},  // Unicode blanks, written as such
      {R"({"codexTaskId":"codex-turn-\u0054"})", true},
      {R"({"codex\u0054askId":"codex-turn-T"})", true},
      {R"({"codexTaskId":"codex-turn-U","codexTaskId":"codex-turn-T"})", true},  // the last of repeated keys
      {R"({"note":"codexTaskId","codexTaskId":"codex-turn-T"})", true},
      {R"({"codexTaskId":"codex-turn-T","codexTaskId":"codex-turn-U"})", false},
      {R"({"codexTaskId":"codex-turn-T"} and more)", false},
      {R"({"inner":{"codexTaskId":"codex-turn-T"}})", false},
      {R"({"codexTaskId":["codex-turn-T"]})", false},
      {R"(["codexTaskId","codex-turn-T"])", false},
      {R"({"codexTaskId":"codex-turn-T\u0000"})", false},
  };
  // In the false cases the id is present in the text but doesn't count: a later key overrides it,
  // text after the object makes the JSON invalid, it sits in a nested object or an array, or a
  // trailing NUL, which trimming doesn't remove, makes it a different id.
  for (const auto& [text, belongs] : cases) {
    SCOPED_TRACE(text);
    sql("DELETE FROM messages");
    // Clang 14 (clang-tidy) cannot capture a structured binding in a lambda.
    const std::string& metadata = text;
    // m020 onwards belongs to T, so the oldest message of the unwidened page triggers the lookup
    // each time, and m005 is the only earlier message that could match.
    add_numbered(40, [&](int i) { return i == 5 ? metadata : i >= 20 ? task_metadata("codex-turn-T") : "{}"; });
    EXPECT_EQ(ids_of(page(std::nullopt, 20)), range_ids(belongs ? 5 : 20, 39));
  }
}

TEST_F(MessagePagesTest, TotalCountFollowsEveryWayMessagesComeAndGo) {
  add_conversation("c2");
  // Compares the reported total with a fresh count of the rows. Both conversations are checked at
  // each step, so a change credited to the wrong one shows up.
  auto expect_counts = [&](const char* step) {
    SCOPED_TRACE(step);
    for (const char* conversation : {"c1", "c2"}) {
      auto counted =
          std::stoll(text_of(fmt::format("SELECT count(*) FROM messages WHERE conversation_id = '{}'", conversation)));
      EXPECT_EQ(must(list_message_page(database(), conversation, std::nullopt, 20)).totalCount, counted)
          << conversation;
    }
  };
  add_numbered(30);
  expect_counts("added");
  // m000 already exists, so the insert turns into an update and the total must stay at 30.
  sql("INSERT INTO messages (id, conversation_id, role, content, created_at) VALUES ('m000', 'c1', 'user', 'x', 't')"
      " ON CONFLICT(id) DO UPDATE SET content = excluded.content");
  expect_counts("upserted over an existing message");
  sql("DELETE FROM messages WHERE id IN ('m001', 'm002')");
  expect_counts("deleted");
  // No row is inserted or deleted here, yet both totals change: c1 goes from 28 to 25 and c2 from
  // 0 to 3.
  sql("UPDATE messages SET conversation_id = 'c2' WHERE id IN ('m003', 'm004', 'm005')");
  expect_counts("moved");
  sql("DELETE FROM conversations WHERE id = 'c1'");
  expect_counts("conversation deleted");
  // The new c1 must start from zero rather than from the 25 it had. Inserting m000 again works
  // only because the messages went with the deleted conversation.
  add_conversation("c1");
  add_numbered(3);
  expect_counts("conversation made again");
}

TEST_F(MessagePagesTest, TaskMessagesNewerThanTheCursorAreTakenIn) {
  // T's messages m005..m035 lie on both sides of a cursor at m030.
  add_numbered(40, [](int i) { return (i >= 5 && i <= 35) ? task_metadata("codex-turn-T") : std::string("{}"); });
  // The 20 messages before the cursor are m010 to m029. m010 belongs to T, so the page widens both
  // ways, to m005 and past the cursor to m035, 31 messages in all.
  auto older = page(MessageCursorRecord{testing::stamp(30), mid(30)}, 20);
  EXPECT_EQ(ids_of(older), range_ids(5, 35));
  EXPECT_EQ(older.beforeCursor->id, mid(5));
}

TEST_F(MessagePagesTest, PagingBackReachesEveryMessageOfInterleavedTasks) {
  // Turns of three tasks overlap each other and plain messages; however the
  // pages are widened, walking back must show every message.
  add_numbered(300, [](int i) -> std::string {
    // The first two formulas produce overlapping ids: "codex-turn-1" comes from i / 40 for 40 to
    // 79 and from (i + 60) / 70 for 10 to 79. "codex-turn-long" runs from m002 to m297, so a page
    // whose oldest message is one of its own reaches back to m002.
    switch (i % 5) {
      case 0: return task_metadata(fmt::format("codex-turn-{}", i / 40));
      case 1: return task_metadata(fmt::format("codex-turn-{}", (i + 60) / 70));
      case 2: return task_metadata("codex-turn-long");
      default: return "{}";
    }
  });
  for (std::uint32_t size : {20u, 33u, 100u}) {
    SCOPED_TRACE(size);
    std::set<std::string> seen;
    std::optional<MessageCursorRecord> cursor;
    for (int pages = 0;; ++pages) {
      // Stops the loop if the cursor no longer moves back. 300 messages need at most 300 pages,
      // even at one new message per page.
      ASSERT_LT(pages, 400);
      auto p = page(cursor, size);
      // Messages added by widening must be merged in time order, with the id deciding between
      // equal times, not just appended to the page.
      ASSERT_TRUE(std::is_sorted(p.messages.begin(), p.messages.end(), [](const auto& a, const auto& b) {
        return std::tie(a.createdAt, a.id) < std::tie(b.createdAt, b.id);
      }));
      // A set, because pages may overlap when a task reaches past the cursor; what counts is that
      // each message appears at least once.
      for (const auto& m : p.messages) seen.insert(m.id);
      if (!p.hasMore) break;
      cursor = p.beforeCursor;
    }
    EXPECT_EQ(seen.size(), 300u);
  }
}

TEST_F(MessagePagesTest, CodexTaskIdReadsTheTrimmedTextOnly) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"({"codexTaskId":" codex-turn-a "})", "codex-turn-a"},
      {R"({"codexTaskId":"\u3000"})", std::nullopt},
      {R"({"codexTaskId":null})", std::nullopt},
      {R"("codex-turn-a")", std::nullopt},
      {"{", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [metadata, task] : cases) {
    SCOPED_TRACE(metadata);
    // The record is built in place, since reading the task id needs only the metadata text.
    // Unparsable or empty text and a root that is no object give no id instead of an error.
    EXPECT_EQ(message_codex_task_id(ProjectionMessage{"m", "c", "user", "x", metadata, "t"}), task);
  }
}

class PromptHistoryTest : public testing::MessageDatabaseTest {
 protected:
  // Numbers both the id and the time stamp, so the order of add calls is the order in time.
  int next_ = 0;
  void add(const std::string& role, const std::string& content, const std::string& metadata = "{}") {
    add_message(mid(next_), "c1", testing::stamp(next_), metadata, role, content);
    ++next_;
  }
  std::vector<std::string> history(std::uint32_t count) {
    return must(list_user_prompt_history(database(), "c1", count));
  }
};

TEST_F(PromptHistoryTest, SkipsApprovalsBlanksAndOtherRolesOldestFirst) {
  add("user", " first ");
  add("user", "approve", R"({"approvalResult":"allow"})");
  add("assistant", "answer");
  add("user", "\u3000 \n");
  add("user", "second", "not json");
  // The presence of the key marks an approval, even when its value is null. The next row, an array
  // that merely contains the word, is still a prompt, as is the one above with unreadable
  // metadata.
  add("user", "deny", R"({"approvalId":null})");
  add("user", "third", R"(["approvalId"])");
  add("User", "wrong role");
  add("user", "");
  add("user", "fourth\n");
  add("user", "x", R"({"approvalId":"a1","approvalResult":"deny"})");
  add("user", "fifth");
  EXPECT_EQ(history(50), (std::vector<std::string>{"first", "second", "third", "fourth", "fifth"}));
  // The newest prompts are chosen first and then returned oldest first. A count of 0 acts as 1.
  EXPECT_EQ(history(2), (std::vector<std::string>{"fourth", "fifth"}));
  EXPECT_EQ(history(0), (std::vector<std::string>{"fifth"}));
}

TEST_F(PromptHistoryTest, LooksOnlyAtFourTimesTheCountAndRepeatsDuplicates) {
  add("user", "old prompt");
  for (int i = 0; i < 4; ++i) add("user", "ok", R"({"approvalId":"x"})");
  // A count of 1 examines the newest four rows, all of them approvals, so nothing is found
  // although a prompt exists. A count of 2 examines up to eight and reaches the fifth row, "old
  // prompt".
  EXPECT_TRUE(history(1).empty());
  EXPECT_EQ(history(2), (std::vector<std::string>{"old prompt"}));

  for (int i = 0; i < 250; ++i) add("user", "same");
  // The count is capped at 200, and identical prompts are not merged, or a single entry would be
  // left.
  EXPECT_EQ(history(500).size(), 200u);
  EXPECT_EQ(history(500).front(), "same");
}

}  // namespace
}  // namespace mirevak::store

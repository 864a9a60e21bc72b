// Forking a conversation: the copy, its messages in the source's order and
// the all-or-nothing write.

#include "store/conversation_fork.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "store/conversations.h"
#include "store/drafts.h"
#include "store/projects.h"
#include "store/record_id.h"
#include "store_test_support.h"

namespace mirevak::store {
namespace {

using testing::error_text;
using testing::must;

// Forks conversations and compares the copy with its source through the message fields a fork must
// preserve. The helpers insert messages with chosen ids and times and read them back by time, then
// id, the order that also decides how a copy reads. Copied messages get new ids, so when times are
// equal the order survives only if those new ids sort like the old ones. Two tests put that under
// strain by passing a clock that stands still or runs backwards.
struct CopiedMessage {
  std::string role, content, metadata, created_at;
  bool operator==(const CopiedMessage&) const = default;
};

class ConversationForkTest : public ::testing::Test {
 protected:
  // Inserts directly so that a test can pick the id and the creation time, the two values that
  // decide the reading order.
  void add_message(const std::string& conversation_id, const std::string& id, const std::string& role,
                   const std::string& content, const std::string& metadata, const std::string& created_at) {
    auto conn = must(open_connection(database));
    must(
        conn.execute("INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                     id, conversation_id, role, content, metadata, created_at));
  }
  // The id takes part in the ordering but is left out of the result, since the copy has ids of its
  // own and would otherwise never compare equal.
  std::vector<CopiedMessage> messages_of(const std::string& conversation_id) {
    auto conn = must(open_connection(database));
    return must(conn.query_all(
        "SELECT role, content, metadata_json, created_at FROM messages WHERE conversation_id = ?1"
        " ORDER BY created_at, id",
        [](Row& r) {
          return CopiedMessage{r.text(0), r.text(1), r.text(2), r.text(3)};
        },
        conversation_id));
  }
  std::vector<std::string> ids_of(const std::string& conversation_id) {
    auto conn = must(open_connection(database));
    return testing::column_texts(
        conn, "SELECT id FROM messages WHERE conversation_id = '" + conversation_id + "' ORDER BY created_at, id");
  }

  testing::TempDir dir;
  Database database = must(Database::open_at(dir.path() / "mirevakvorn.sqlite"));
  ProjectRecord project = must(insert_project(database, "P", "/w/p", false, std::nullopt, std::nullopt));
  // Built from the members above it: the directory, then the database, the project and this
  // conversation. Their declaration order has to stay as it is.
  ConversationRecord source =
      must(create_conversation(database, project.id, std::string("Plan"), std::string("redraw/SKILL.md")));
};

TEST_F(ConversationForkTest, CopiesTheConversationAndItsMessagesUnbound) {
  add_message(source.id, "m1", "user", "first", "{}", "2024-01-01T00:00:00+00:00");
  // The metadata names a task that the fork does not copy. The text must still be carried over
  // unchanged, which the message comparison below covers.
  add_message(source.id, "m2", "assistant", "second", R"({"codexTaskId":"codex-turn-1"})", "2024-01-01T00:00:01+00:00");
  add_message(source.id, "m3", "user", "third", "{}", "2024-01-01T00:00:02+00:00");
  {
    auto conn = must(open_connection(database));
    // Pins and archives the source so that the false flags expected on the fork prove a reset and
    // not just an unset default.
    must(
        conn.execute("UPDATE conversations SET last_message_at = '2024-01-01T00:00:02+00:00', pinned = 1,"
                     " archived = 1 WHERE id = ?1",
                     source.id));
    testing::exec(conn,
                  "INSERT INTO conversation_tasks (task_id, conversation_id, status, created_at, updated_at)"
                  " VALUES ('codex-turn-1', '" +
                      source.id + "', 'succeeded', 't', 't')");
  }
  // Gives the source a thread and a working folder, as the fork must come out unbound with neither
  // of them.
  must(bind_codex_thread(database, source.id, "thread-1", "active", std::string("/w/p"), {}, {}));
  must(save_draft(database, project.id, source.id, "draft"));

  auto fork = must(fork_conversation(database, " " + source.id + " "));
  EXPECT_NE(fork.id, source.id);
  EXPECT_TRUE(fork.id.starts_with("conversation-"));
  EXPECT_EQ(fork.projectId, project.id);
  EXPECT_EQ(fork.title, "Plan (fork)");
  // The time of the last message is copied along with the messages, whereas the creation and
  // update times are the fork's own and equal each other.
  EXPECT_EQ(fork.lastMessageAt, "2024-01-01T00:00:02+00:00");
  EXPECT_EQ(fork.workflowSkillPath, "redraw/SKILL.md");
  EXPECT_FALSE(fork.pinned);
  EXPECT_FALSE(fork.archived);
  EXPECT_EQ(fork.codexStatus, "unbound");
  EXPECT_EQ(fork.codexThreadId, std::nullopt);
  EXPECT_EQ(fork.codexCwd, std::nullopt);
  EXPECT_EQ(fork.createdAt, fork.updatedAt);

  EXPECT_EQ(messages_of(fork.id), messages_of(source.id));
  for (const auto& id : ids_of(fork.id)) EXPECT_TRUE(id.starts_with("message-")) << id;

  auto conn = must(open_connection(database));
  EXPECT_EQ(
      testing::single_text(conn, "SELECT count(*) FROM conversation_tasks WHERE conversation_id = '" + fork.id + "'"),
      "0");
  EXPECT_EQ(must(get_draft(database, project.id, fork.id)), std::nullopt);

  // The suffix is appended to whatever title the source has, so it accumulates.
  auto fork_of_fork = must(fork_conversation(database, fork.id));
  EXPECT_EQ(fork_of_fork.title, "Plan (fork) (fork)");
}

TEST_F(ConversationForkTest, AConversationWithoutMessagesForksEmpty) {
  auto fork = must(fork_conversation(database, source.id));
  EXPECT_EQ(fork.lastMessageAt, std::nullopt);
  EXPECT_TRUE(messages_of(fork.id).empty());
}

TEST_F(ConversationForkTest, RefusesBlankAndUnknownIds) {
  EXPECT_EQ(error_text(fork_conversation(database, " ")), "无效输入: 会话 ID 不能为空");
  EXPECT_EQ(error_text(fork_conversation(database, "missing")), "无效输入: 会话不存在");
}

// Messages with one creation time keep their order in the copy even when the
// id counter gains a digit while the clock stands still ("-10" sorts before
// "-9" as text).
TEST_F(ConversationForkTest, MessagesSharingATimeKeepTheirOrderWhenTheCounterGainsADigit) {
  for (int i = 0; i < 30; ++i) {
    char id[16];
    // Padded to two digits, m00 to m29, so that text order equals numeric order in the source. All
    // the times are the same, which leaves the id alone to order the messages.
    std::snprintf(id, sizeof id, "m%02d", i);
    add_message(source.id, id, "user", "message " + std::to_string(i), "{}", "2024-01-01T00:00:00+00:00");
  }
  // Brings the process-wide counter to just below a power of ten, so the copy
  // crosses it.
  const base::FakeClock frozen(base::TimePoint{} + std::chrono::seconds(1'700'000'000));
  // Drawing an id is how the test learns the counter, and it also advances it. With a counter of
  // 91, next is 92, power climbs to 100 and the gap of 8 ends the loop. A gap of at least 5 leaves
  // room for ids drawn ahead of the messages; at most 10 makes sure that 30 messages pass the
  // boundary.
  for (;;) {
    std::string probe = new_record_id("probe", frozen);
    std::string counter = probe.substr(probe.rfind('-') + 1);
    std::uint64_t next = std::stoull(counter) + 1;
    std::uint64_t power = 1;
    while (power <= next) power *= 10;
    if (power - next >= 5 && power - next <= 10) break;
  }

  // The same frozen clock goes to the fork, so time cannot help to order the new ids and the
  // counter has to do it.
  auto fork = must(fork_conversation(database, source.id, frozen));
  EXPECT_EQ(messages_of(fork.id), messages_of(source.id));
}

// A wall clock that steps back on every reading (a time correction during
// the copy) ends the copy all the same, in the source's order.
TEST_F(ConversationForkTest, AClockThatGoesBackStillForksInOrder) {
  // Starts at 1,700,000,000 seconds and subtracts one before answering, so the first reading is
  // 1,699,999,999 and later ones keep falling. now() is const in the interface, hence the mutable
  // state, and the mutex keeps each step whole if threads share the clock.
  class SteppingBack final : public base::Clock {
   public:
    base::TimePoint now() const override {
      std::lock_guard lock(mutex_);
      return now_ -= std::chrono::seconds(1);
    }
    // The steady clock stays real; only wall time misbehaves in this test.
    base::SteadyPoint steady_now() const override { return std::chrono::steady_clock::now(); }

   private:
    mutable std::mutex mutex_;
    mutable base::TimePoint now_ = base::TimePoint{} + std::chrono::seconds(1'700'000'000);
  };
  for (int i = 0; i < 5; ++i)
    add_message(source.id, "m" + std::to_string(i), "user", "message " + std::to_string(i), "{}",
                "2024-01-01T00:00:00+00:00");
  const SteppingBack clock;
  auto fork = must(fork_conversation(database, source.id, clock));
  // Both sides are read by time, then id. Equality therefore means that the fork's ids rise in
  // source order although the clock fell between readings.
  EXPECT_EQ(messages_of(fork.id), messages_of(source.id));
}

}  // namespace
}  // namespace mirevak::store

// The conversations store: creation, listing order, updates, deletion, the
// agent thread binding and the queue-pause flag.

#include "store/conversations.h"

#include <gtest/gtest.h>

#include <thread>

#include "records/record.h"
#include "store/drafts.h"
#include "store/projects.h"
#include "store_test_support.h"

namespace mirevak::store {
namespace {

using testing::error_text;
using testing::must;

// Runs the conversations store against a fresh database with one project, checking the returned
// records and, where a record does not show enough, the tables themselves. Most tests create
// conversations through the store and then change them through its functions; direct SQL is used
// for states that would otherwise depend on timing or that the store would not write. Blank ids
// are refused up front, while unknown ids are answered differently by the different functions.
// Updates have to leave alone what the caller did not give, also when two threads change one
// conversation at once.
class ConversationsTest : public ::testing::Test {
 protected:
  ConversationRecord create(const std::optional<std::string>& title = std::nullopt) {
    return must(create_conversation(database, project.id, title, std::nullopt));
  }
  // Sets columns directly, to build an order that does not depend on timing.
  void set(const std::string& id, const std::string& assignments) {
    // The assignments are pasted in as SQL, so callers write their own quotes and can set several
    // columns in one call.
    auto conn = must(open_connection(database));
    testing::exec(conn, "UPDATE conversations SET " + assignments + " WHERE id = '" + id + "'");
  }
  // Reduces the list to its titles, which lets an expected order be written down without knowing
  // the generated ids.
  std::vector<std::string> listed(bool include_archived) {
    std::vector<std::string> titles;
    for (const auto& c : must(list_conversations(database, project.id, include_archived))) titles.push_back(c.title);
    return titles;
  }

  testing::TempDir dir;
  Database database = must(Database::open_at(dir.path() / "mirevakvorn.sqlite"));
  ProjectRecord project = must(insert_project(database, "P", "/w/p", false, std::nullopt, std::nullopt));
};

TEST_F(ConversationsTest, CreateTrimsAndDefaultsAndWritesTheRecordInOrder) {
  // U+3000 is the ideographic space. Trimming has to count it as blank, or this title would be
  // stored as an invisible one instead of falling back to the default.
  auto untitled = create(std::string(" \u3000 "));
  EXPECT_EQ(untitled.title, "New chat");
  EXPECT_EQ(create().title, "New chat");

  // The padded project id is trimmed before use, and a skill path made of blanks is stored as
  // none.
  auto c = must(create_conversation(database, " " + project.id + " ", std::string("  Plan "), std::string("   ")));
  EXPECT_TRUE(c.id.starts_with("conversation-"));
  EXPECT_EQ(c.projectId, project.id);
  EXPECT_EQ(c.title, "Plan");
  EXPECT_EQ(c.workflowSkillPath, std::nullopt);
  // Spells out the whole record, since the order of the keys is part of what is checked and absent
  // values must appear as null. createdAt is used for updatedAt too, so creation has to write one
  // time into both.
  std::string expected = R"({"id":")" + c.id + R"(","projectId":")" + project.id + R"(","title":"Plan","createdAt":")" +
                         c.createdAt + R"(","updatedAt":")" + c.createdAt +
                         R"(","lastMessageAt":null,"pinned":false,"archived":false,"workflowSkillPath":null,)"
                         R"("codexThreadId":null,"codexStatus":"unbound","codexCwd":null,"codexModelJson":null,)"
                         R"("codexLastResumeAt":null,"codexRecoveryError":null})";
  EXPECT_EQ(records::to_compact(c), expected);
}

TEST_F(ConversationsTest, RefusedInputAndUnknownIds) {
  EXPECT_EQ(error_text(create_conversation(database, " ", std::nullopt, std::nullopt)), "无效输入: 项目 ID 不能为空");
  // A blank project id is caught by the store's own check, but an unknown one gets as far as
  // SQLite, which refuses the insert. Listing does not check the project and simply answers an
  // empty list.
  auto unknown_project = create_conversation(database, "no-such-project", std::nullopt, std::nullopt);
  EXPECT_TRUE(error_text(unknown_project).starts_with("SQLite 错误: ")) << error_text(unknown_project);
  EXPECT_TRUE(must(list_conversations(database, "no-such-project", true)).empty());

  for (const char* blank : {"", " ", "\u3000"}) {
    EXPECT_EQ(error_text(get_conversation(database, blank)), "无效输入: 会话 ID 不能为空");
    EXPECT_EQ(error_text(update_conversation(database, blank, {}, {}, {})), "无效输入: 会话 ID 不能为空");
    EXPECT_EQ(error_text(delete_conversation(database, blank)), "无效输入: 会话 ID 不能为空");
    EXPECT_EQ(error_text(set_queue_paused(database, blank, true)), "无效输入: 会话 ID 不能为空");
    EXPECT_EQ(error_text(bind_codex_thread(database, blank, "t", "active", {}, {}, {})), "无效输入: 会话 ID 不能为空");
  }
  // An unknown id is no error for a read, which answers nullopt, or for a delete, which answers
  // false. Changing one is an error, because there is no record to return.
  EXPECT_EQ(must(get_conversation(database, "missing")), std::nullopt);
  EXPECT_EQ(error_text(update_conversation(database, "missing", {}, true, {})), "无效输入: 会话不存在");
  EXPECT_EQ(error_text(set_queue_paused(database, "missing", true)), "无效输入: 会话不存在");
  EXPECT_FALSE(must(delete_conversation(database, "missing")));
}

TEST_F(ConversationsTest, ListPutsPinnedFirstThenLatestActivity) {
  auto pinned = create(std::string("pinned, quiet"));
  auto recent = create(std::string("recent message"));
  auto changed = create(std::string("changed, no message"));
  auto old = create(std::string("old message"));
  auto archived = create(std::string("archived"));
  set(pinned.id, "pinned = 1, updated_at = '2024-01-01T00:00:00+00:00', last_message_at = NULL");
  set(recent.id, "updated_at = '2024-01-01T00:00:00+00:00', last_message_at = '2024-03-01T00:00:00+00:00'");
  set(changed.id, "updated_at = '2024-02-01T00:00:00+00:00', last_message_at = NULL");
  set(old.id, "updated_at = '2024-05-01T00:00:00+00:00', last_message_at = '2024-01-15T00:00:00+00:00'");
  set(archived.id, "archived = 1, updated_at = '2024-04-01T00:00:00+00:00'");

  // Activity is the last message time, or the update time when there is no message. That gives 1
  // March for "recent message", 1 February for "changed, no message" and 15 January for "old
  // message", whose update in May does not count. The pinned one leads although its own time is
  // the earliest.
  EXPECT_EQ(listed(false),
            (std::vector<std::string>{"pinned, quiet", "recent message", "changed, no message", "old message"}));
  // The archived conversation has no message, so its update on 1 April counts and puts it ahead of
  // 1 March. Being archived does not move it to the end.
  EXPECT_EQ(listed(true), (std::vector<std::string>{"pinned, quiet", "archived", "recent message",
                                                    "changed, no message", "old message"}));
}

TEST_F(ConversationsTest, UpdateChangesOnlyWhatIsGiven) {
  auto c = create(std::string("Title"));
  auto pinned = must(update_conversation(database, " " + c.id, std::nullopt, true, std::nullopt));
  EXPECT_EQ(pinned.title, "Title");
  EXPECT_TRUE(pinned.pinned);
  EXPECT_FALSE(pinned.archived);
  // The times are compared as text, and the new one must be strictly later even though the update
  // follows the creation at once.
  EXPECT_GT(pinned.updatedAt, c.updatedAt);

  // A blank title is treated as not given, so it neither clears the title nor fails the call. The
  // pin from the step before must survive as well.
  auto archived = must(update_conversation(database, c.id, std::string("  "), std::nullopt, true));
  EXPECT_EQ(archived.title, "Title");
  EXPECT_TRUE(archived.pinned);
  EXPECT_TRUE(archived.archived);

  // false is a value here and not an omission: it clears the flag, where nullopt would keep it.
  auto renamed = must(update_conversation(database, c.id, std::string(" New "), false, false));
  EXPECT_EQ(renamed.title, "New");
  EXPECT_FALSE(renamed.pinned);
  EXPECT_FALSE(renamed.archived);
  EXPECT_EQ(renamed.lastMessageAt, c.lastMessageAt);
  EXPECT_EQ(renamed.createdAt, c.createdAt);
}

// A rename and a pin of one conversation at the same time: neither undoes
// the other.
TEST_F(ConversationsTest, ConcurrentUpdatesKeepEachOthersChanges) {
  auto c = create(std::string("t0"));
  constexpr int kRounds = 40;
  std::optional<AppError> failure;
  std::mutex failure_mutex;
  // Both threads report through this, so the first failure is kept under the mutex. It is read
  // without the lock further down, which is fine only because both threads have been joined by
  // then.
  auto note = [&](const auto& result) {
    if (result) return;
    std::lock_guard lock(failure_mutex);
    if (!failure) failure = result.error();
  };
  std::thread renamer([&] {
    for (int i = 1; i <= kRounds; ++i) note(update_conversation(database, c.id, "t" + std::to_string(i), {}, {}));
  });
  std::thread pinner([&] {
    // Odd rounds pin and even rounds unpin, so after round 40 the flag must be false while the
    // title is t40. An update that wrote back a whole record read earlier could restore the other
    // thread's older value.
    for (int i = 1; i <= kRounds; ++i) note(update_conversation(database, c.id, {}, i % 2 == 1, {}));
  });
  renamer.join();
  pinner.join();
  ASSERT_FALSE(failure) << failure->display();
  auto stored = must(get_conversation(database, c.id));
  EXPECT_EQ(stored->title, "t" + std::to_string(kRounds));
  EXPECT_EQ(stored->pinned, kRounds % 2 == 1);
}

TEST_F(ConversationsTest, DeleteRemovesDraftsInEveryProjectAndTheRowsThatHangOnIt) {
  auto other = must(insert_project(database, "Q", "/w/q", false, std::nullopt, std::nullopt));
  auto c = create();
  auto keep = create();
  must(save_draft(database, project.id, c.id, "mine"));
  // Drafts are kept per project and conversation, so one conversation id can have a draft under a
  // second project. Deleting has to go by the conversation id alone to reach this one.
  must(save_draft(database, other.id, c.id, "same id, other project"));
  must(save_draft(database, project.id, keep.id, "kept"));
  {
    auto conn = must(open_connection(database));
    // The scheduled task goes in before the run that refers to it. The run belongs to the task and
    // only points at the conversation, unlike the message and the conversation task.
    testing::exec(conn, "INSERT INTO messages (id, conversation_id, role, content, created_at) VALUES ('m', '" + c.id +
                            "', 'user', 'hi', 't');"
                            "INSERT INTO conversation_tasks (task_id, conversation_id, status, created_at, updated_at)"
                            " VALUES ('k', '" +
                            c.id +
                            "', 'running', 't', 't');"
                            "INSERT INTO scheduled_tasks (id, project_id, name, prompt, schedule_kind, schedule_json,"
                            " created_at, updated_at) VALUES ('s', '" +
                            project.id +
                            "', 'n', 'p', 'once', '{}', 't', 't');"
                            "INSERT INTO scheduled_task_runs (id, scheduled_task_id, conversation_id, scheduled_for,"
                            " status, created_at, updated_at) VALUES ('r', 's', '" +
                            c.id + "', 't', 'done', 't', 't');");
  }
  EXPECT_TRUE(must(delete_conversation(database, " " + c.id + " ")));
  auto conn = must(open_connection(database));
  // The query covers all projects, so the one remaining draft shows that both drafts of the
  // deleted conversation went and that its neighbour's stayed.
  EXPECT_EQ(testing::column_texts(conn, "SELECT content FROM conversation_drafts"), std::vector<std::string>{"kept"});
  EXPECT_EQ(testing::single_text(conn, "SELECT count(*) FROM messages"), "0");
  EXPECT_EQ(testing::single_text(conn, "SELECT count(*) FROM conversation_tasks"), "0");
  // The run itself survives with its conversation cleared; had it been deleted, there would be no
  // row to read this NULL from.
  EXPECT_EQ(testing::single_text(conn, "SELECT conversation_id FROM scheduled_task_runs"), "NULL");
  EXPECT_FALSE(must(delete_conversation(database, c.id)));
}

TEST_F(ConversationsTest, BindingKeepsOrClearsTheOptionalColumns) {
  auto c = create();
  // The thread id, status and folder are trimmed. This first binding fills every optional column,
  // so that the second one can show which of them are kept.
  auto first = must(bind_codex_thread(database, c.id, " thread-1 ", " active ", std::string(" /w/p "),
                                      std::string("{\"m\":1}"), std::string("boom")));
  EXPECT_EQ(first.codexThreadId, "thread-1");
  EXPECT_EQ(first.codexStatus, "active");
  EXPECT_EQ(first.codexCwd, "/w/p");
  EXPECT_EQ(first.codexModelJson, "{\"m\":1}");
  EXPECT_EQ(first.codexRecoveryError, "boom");
  ASSERT_TRUE(first.codexLastResumeAt);
  // Binding sets the resume time but leaves updatedAt alone.
  EXPECT_EQ(first.updatedAt, c.updatedAt);

  // The optional values do not all behave alike. A blank folder and a missing model keep what was
  // stored, but a missing recovery error clears the old one, so a caller that wants to keep an
  // error has to pass it again.
  auto again =
      must(bind_codex_thread(database, c.id, "thread-1", "expired", std::string("  "), std::nullopt, std::nullopt));
  EXPECT_EQ(again.codexCwd, "/w/p");
  EXPECT_EQ(again.codexModelJson, "{\"m\":1}");
  EXPECT_EQ(again.codexRecoveryError, std::nullopt);
  // Dereferencing the first time relies on the ASSERT above, which ends the test if it was not
  // set.
  EXPECT_GT(*again.codexLastResumeAt, *first.codexLastResumeAt);

  // The model description is a JSON string in the record, never parsed.
  EXPECT_NE(records::to_compact(again).find(R"("codexModelJson":"{\"m\":1}")"), std::string::npos);
}

TEST_F(ConversationsTest, BindingRefusesBlankValuesTakenThreadsAndUnknownIds) {
  auto a = create();
  auto b = create();
  EXPECT_EQ(error_text(bind_codex_thread(database, a.id, " ", "active", {}, {}, {})),
            "无效输入: Codex thread ID 不能为空");
  EXPECT_EQ(error_text(bind_codex_thread(database, a.id, "t", "", {}, {}, {})), "无效输入: Codex 状态不能为空");
  must(bind_codex_thread(database, a.id, "shared", "active", {}, {}, {}));
  // A thread belongs to at most one conversation, and here SQLite is what refuses the second
  // claim. The folder /x is passed so that a partly applied write would show up in the comparison
  // with b below.
  auto taken = bind_codex_thread(database, b.id, "shared", "active", std::string("/x"), {}, {});
  EXPECT_TRUE(error_text(taken).starts_with("SQLite 错误: ")) << error_text(taken);
  EXPECT_EQ(must(get_conversation(database, b.id)), b);
  // An unknown conversation gets a message of its own here, without the invalid-input prefix that
  // updating or pausing gives for the same mistake.
  EXPECT_EQ(error_text(bind_codex_thread(database, "missing", "t2", "active", {}, {}, {})), "Codex 会话绑定后读取失败");
}

TEST_F(ConversationsTest, QueuePauseFlagIsListedByIdAndLeftOutOfTheRecord) {
  EXPECT_TRUE(must(list_paused_conversation_ids(database)).empty());
  auto a = create();
  auto b = create();
  // b is paused before a, so the order of pausing differs from the order of creation. The expected
  // list is sorted in the test because ids are generated, and the store must answer in that same
  // text order.
  must(set_queue_paused(database, b.id, true));
  must(set_queue_paused(database, a.id, true));
  std::vector<std::string> ids{a.id, b.id};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(must(list_paused_conversation_ids(database)), ids);
  must(set_queue_paused(database, a.id, false));
  EXPECT_EQ(must(list_paused_conversation_ids(database)), std::vector<std::string>{b.id});
  // The flag can be read through the list of paused ids but must not leak into the serialised
  // record, even while it is set.
  EXPECT_EQ(records::to_compact(*must(get_conversation(database, b.id))).find("Paused"), std::string::npos);
}

TEST_F(ConversationsTest, ARowWithAWrongColumnKindFailsTheRead) {
  auto c = create();
  set(c.id, "pinned = 'yes'");
  // SQLite accepts the text 'yes' in the flag column, so the bad value is noticed only when the
  // row is mapped. The read must then fail as a whole instead of guessing true or false.
  auto read = get_conversation(database, c.id);
  EXPECT_TRUE(error_text(read).starts_with("SQLite 错误: ")) << error_text(read);
}

}  // namespace
}  // namespace mirevak::store

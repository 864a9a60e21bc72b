// The conversation, draft, message and task-state commands through the
// running program: the database file it creates (or migrates) in its
// configuration directory, the records' JSON forms and the store's own
// error texts as the page receives them.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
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
using store::testing::user_version;

// Expected when a row names a parent that does not exist and no earlier check has caught it, such
// as a message for the conversation "missing". The part after the prefix is SQLite's own wording.
const std::string kForeignKey = "SQLite 错误: FOREIGN KEY constraint failed";

// Returns the keys in the order the object yields them. The tests compare the result with a
// vector, so they pin the order of the fields as well as their names: moving a field in a record
// breaks them even if its value is unchanged.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, _] : object.items()) keys.push_back(key);
  return keys;
}

// Holds the process as an optional so that a test can prepare the database file before the program
// runs, as the migration test does. Each test calls start() itself, and must do so before ok() or
// expect_errors(), which use the process without checking that it is there.
class StoreCommandsTest : public ::testing::Test {
 protected:
  fs::path database_file() const { return home.path() / "mirevakvorn" / "mirevakvorn.sqlite"; }

  HeadlessProcess& start() { return process.emplace(home.path()); }

  // The value of a request that must succeed.
  Json ok(const std::string& cmd, const Json& args) {
    Reply reply = process->request(cmd, args);
    // A non-fatal check, because GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value. After a failure the test goes on with whatever value the reply holds, so
    // the first reported failure is the one to read.
    EXPECT_TRUE(reply.ok) << cmd << " " << args << ": " << reply.error;
    return reply.value;
  }

  // A project row: its commands are not built yet.
  void insert_project(const std::string& id) {
    // Writes to the file beside the running program. The projects table must already exist, so a
    // test sends some store command before calling this.
    auto connection = raw_connection(database_file());
    exec(connection, "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('" + id + "', 'Demo', '" +
                         (home.path() / id).string() + "', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')");
  }

  struct ErrorCase {
    const char* cmd;
    Json args;
    std::string error;
  };
  // Compares the whole error text, prefix included, and carries on after a mismatch so that one
  // run reports every wrong row. The command and its arguments are printed to tell the rows apart.
  void expect_errors(const std::vector<ErrorCase>& cases) {
    for (const auto& c : cases) {
      Reply reply = process->request(c.cmd, c.args);
      EXPECT_FALSE(reply.ok) << c.cmd << " " << c.args;
      EXPECT_EQ(reply.error, c.error) << c.cmd << " " << c.args;
    }
  }

  void TearDown() override {
    // A test that ends before start() has no process to close. Otherwise this also runs after a
    // failed ASSERT in the test body, so the exit code is checked then too.
    if (!process) return;
    EXPECT_EQ(process->close_input_and_wait(), 0);
    // Read after the process has ended, so that stray output written during shutdown counts as
    // well.
    EXPECT_TRUE(process->foreign_lines().empty());
  }

  // Declared before the process and therefore destroyed after it: the program never outlives the
  // home object whose folder it works in.
  store::testing::TempDir home;
  std::optional<HeadlessProcess> process;
};

TEST_F(StoreCommandsTest, ConversationsAndDrafts) {
  start();
  // The first store command creates the database at the current schema.
  EXPECT_EQ(ok("project_list_conversations", {{"projectId", "p1"}}), Json::array());
  {
    // The version expected here and in the migration test must be raised together whenever the
    // schema gains a version.
    auto connection = raw_connection(database_file());
    EXPECT_EQ(user_version(connection), 15);
  }
  // Possible only now that the command above has created the tables. That command also showed that
  // listing an unknown project gives an empty array, not an error.
  insert_project("p1");

  Json first = ok("conversation_create", {{"projectId", "p1"}, {"title", "  Plan  "}});
  EXPECT_EQ(keys_of(first),
            (std::vector<std::string>{"id", "projectId", "title", "createdAt", "updatedAt", "lastMessageAt", "pinned",
                                      "archived", "workflowSkillPath", "codexThreadId", "codexStatus", "codexCwd",
                                      "codexModelJson", "codexLastResumeAt", "codexRecoveryError"}));
  EXPECT_EQ(first["title"], "Plan");
  EXPECT_EQ(first["projectId"], "p1");
  EXPECT_EQ(first["codexStatus"], "unbound");
  EXPECT_EQ(first["pinned"], false);
  EXPECT_EQ(first["lastMessageAt"], nullptr);
  EXPECT_EQ(first["workflowSkillPath"], nullptr);
  const auto first_id = first["id"].get<std::string>();

  Json second = ok("conversation_create", {{"projectId", "p1"}, {"title", nullptr}});
  EXPECT_EQ(second["title"], "New chat");
  const auto second_id = second["id"].get<std::string>();

  // An update changes only the fields it is sent: the title and the pinned flag are absent here
  // and must come back as they were.
  Json archived = ok("conversation_update", {{"conversationId", second_id}, {"archived", true}});
  EXPECT_EQ(archived["archived"], true);
  EXPECT_EQ(archived["title"], "New chat");
  EXPECT_EQ(archived["pinned"], false);
  Json pinned = ok("conversation_update", {{"conversationId", first_id}, {"title", "Renamed"}, {"pinned", true}});
  EXPECT_EQ(pinned["title"], "Renamed");
  EXPECT_EQ(pinned["pinned"], true);

  // A null flag counts as absent, so the archived second conversation is left out and one of the
  // two remains. Comparing it whole with the update's answer shows that both commands give the
  // same record.
  Json listed = ok("project_list_conversations", {{"projectId", "p1"}, {"includeArchived", nullptr}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], pinned);
  Json all = ok("project_list_conversations", {{"projectId", "p1"}, {"includeArchived", true}});
  EXPECT_EQ(all.size(), 2u);

  // The source was pinned just above, so the false below shows that a fork does not inherit the
  // pin.
  Json fork = ok("conversation_fork", {{"conversationId", first_id}});
  EXPECT_NE(fork["id"], first_id);
  EXPECT_EQ(fork["projectId"], "p1");
  EXPECT_EQ(fork["pinned"], false);

  EXPECT_EQ(ok("conversation_delete", {{"conversationId", second_id}}), true);
  // Deleting a conversation that is already gone answers false and is not an error.
  EXPECT_EQ(ok("conversation_delete", {{"conversationId", second_id}}), false);

  // A redraw conversation binds its project to the workflow; the
  // conversation keeps the path as sent, trimmed.
  Json redraw =
      ok("conversation_create", {{"projectId", "p1"}, {"workflowSkillPath", " agent-skills\\Redraw\\SKILL.md "}});
  EXPECT_EQ(redraw["workflowSkillPath"], "agent-skills\\Redraw\\SKILL.md");
  {
    auto connection = raw_connection(database_file());
    // The project stores a normalised path: the "agent-skills" prefix is dropped, backslashes
    // become slashes and "Redraw" becomes "redraw". The query has no WHERE clause because p1 is
    // the only project in the file.
    EXPECT_EQ(single_text(connection, "SELECT project_type || ' ' || workflow_skill_path FROM projects"),
              "redraw redraw/SKILL.md");
  }

  // Blank ids are refused before any lookup. The unknown project "nope" gives two different texts:
  // a plain create fails on the foreign key, while one with a workflow path is answered by a check
  // on the project itself.
  expect_errors({
      {"conversation_update", {{"conversationId", "  "}}, "无效输入: 会话 ID 不能为空"},
      {"conversation_update", {{"conversationId", "missing"}, {"pinned", true}}, "无效输入: 会话不存在"},
      {"conversation_fork", {{"conversationId", "missing"}}, "无效输入: 会话不存在"},
      {"conversation_create", {{"projectId", " "}}, "无效输入: 项目 ID 不能为空"},
      {"conversation_create", {{"projectId", "nope"}}, kForeignKey},
      {"conversation_create",
       {{"projectId", "nope"}, {"workflowSkillPath", "redraw/SKILL.md"}},
       "无效输入: 项目不存在"},
      {"conversation_save_draft", {{"projectId", " "}, {"content", "x"}}, "无效输入: 项目 ID 不能为空"},
  });

  // Drafts: the chat without a conversation has one of its own.
  EXPECT_EQ(ok("conversation_get_draft", {{"projectId", "p1"}}), nullptr);
  // Unlike titles and messages, a draft keeps its outer spaces, so the user gets back exactly what
  // was typed.
  Json draft = ok("conversation_save_draft", {{"projectId", "p1"}, {"content", " hello "}});
  EXPECT_EQ(keys_of(draft), (std::vector<std::string>{"projectId", "conversationId", "content", "updatedAt"}));
  EXPECT_EQ(draft["conversationId"], nullptr);
  EXPECT_EQ(draft["content"], " hello ");
  EXPECT_EQ(ok("conversation_get_draft", {{"projectId", "p1"}, {"conversationId", nullptr}}), draft);

  Json own = ok("conversation_save_draft", {{"projectId", "p1"}, {"conversationId", first_id}, {"content", "x"}});
  EXPECT_EQ(ok("conversation_get_draft", {{"projectId", "p1"}, {"conversationId", first_id}}), own);
  // Saving the draft of a conversation must leave the project's own draft untouched.
  EXPECT_EQ(ok("conversation_get_draft", {{"projectId", "p1"}}), draft);

  // Saving only blanks removes the draft. The answer is null, and so is the next read.
  EXPECT_EQ(ok("conversation_save_draft", {{"projectId", "p1"}, {"content", "   "}}), nullptr);
  EXPECT_EQ(ok("conversation_get_draft", {{"projectId", "p1"}}), nullptr);
}

TEST_F(StoreCommandsTest, MessagesPagesAndTaskStates) {
  start();
  // Sent for its side effect: it makes the program create the database, without which
  // insert_project would find no table.
  ok("conversation_list_messages", {{"conversationId", "none"}});
  insert_project("p1");
  const auto conversation = ok("conversation_create", {{"projectId", "p1"}})["id"].get<std::string>();

  Json hello = ok("conversation_append_message",
                  {{"conversationId", conversation}, {"role", "user"}, {"content", " hi "}, {"metadataJson", nullptr}});
  EXPECT_EQ(keys_of(hello),
            (std::vector<std::string>{"id", "conversationId", "role", "content", "metadataJson", "createdAt"}));
  EXPECT_EQ(hello["content"], "hi");
  // Null metadata is stored as an empty JSON object, so readers can parse the field without a null
  // check.
  EXPECT_EQ(hello["metadataJson"], "{}");

  // 119 more, one after the other so that their order is known: answers
  // "a1".."a119" (odd) and user prompts "p1".."p59" between them.
  int user_prompts = 0;
  for (int i = 1; i < 120; ++i) {
    // Even numbers are user prompts: i = 2 gives "p1" and i = 118 gives "p59", while i = 119 gives
    // "a119". With the first message that makes 120 messages, 60 of them from the user.
    bool user = i % 2 == 0;
    std::string content = user ? "p" + std::to_string(++user_prompts) : "a" + std::to_string(i);
    ok("conversation_append_message",
       {{"conversationId", conversation}, {"role", user ? "user" : "assistant"}, {"content", content}});
  }

  Json messages = ok("conversation_list_messages", {{"conversationId", conversation}});
  ASSERT_EQ(messages.size(), 120u);
  EXPECT_EQ(messages[0], hello);

  // The newest 100 by default, then the rest before the cursor.
  Json newest = ok("conversation_list_message_page", {{"conversationId", conversation}});
  EXPECT_EQ(keys_of(newest), (std::vector<std::string>{"messages", "beforeCursor", "hasMore", "totalCount"}));
  ASSERT_EQ(newest["messages"].size(), 100u);
  EXPECT_EQ(newest["hasMore"], true);
  EXPECT_EQ(newest["totalCount"], 120);
  const Json& oldest_shown = newest["messages"][0];
  // The cursor names the oldest message shown, by time and id together, so that messages with
  // equal times can still be told apart.
  EXPECT_EQ(newest["beforeCursor"], (Json{{"createdAt", oldest_shown["createdAt"]}, {"id", oldest_shown["id"]}}));
  // A page runs from oldest to newest, so its last entry is the newest message of all.
  EXPECT_EQ(newest["messages"][99], messages[119]);

  Json older = ok("conversation_list_message_page",
                  {{"conversationId", conversation}, {"beforeCursor", newest["beforeCursor"]}, {"limit", nullptr}});
  // 120 less the 100 already shown. The cursor's own message is excluded, so this page ends at
  // messages[19], and the total is given only on the page without a cursor.
  ASSERT_EQ(older["messages"].size(), 20u);
  EXPECT_EQ(older["hasMore"], false);
  EXPECT_EQ(older["totalCount"], nullptr);
  EXPECT_EQ(older["messages"][19], messages[19]);

  Json history = ok("conversation_list_user_prompt_history", {{"conversationId", conversation}});
  // Of the 60 prompts, the default keeps the newest 50, still oldest first: "p10" to "p59".
  ASSERT_EQ(history.size(), 50u);
  EXPECT_EQ(history[49], "p59");
  EXPECT_EQ(ok("conversation_list_user_prompt_history", {{"conversationId", conversation}, {"limit", 3}}),
            Json::array({"p57", "p58", "p59"}));

  // Task states.
  EXPECT_EQ(ok("conversation_get_latest_task_state", {{"conversationId", conversation}}), nullptr);
  Json running = ok("conversation_upsert_task_state", {{"conversationId", conversation},
                                                       {"taskId", "t1"},
                                                       {"status", "running"},
                                                       {"lastEventSeq", 5},
                                                       {"threadId", "th"},
                                                       {"turnId", "tu"}});
  EXPECT_EQ(keys_of(running),
            (std::vector<std::string>{"taskId", "conversationId", "status", "lastEventSeq", "threadId", "turnId",
                                      "parentTaskId", "createdAt", "updatedAt"}));
  EXPECT_EQ(running["parentTaskId"], nullptr);
  EXPECT_EQ(running["createdAt"], running["updatedAt"]);
  // A smaller sequence keeps the stored one; absent ids clear the stored ones.
  Json finalizing = ok("conversation_upsert_task_state", {{"conversationId", conversation},
                                                          {"taskId", "t1"},
                                                          {"status", "finalizing"},
                                                          {"lastEventSeq", 3},
                                                          {"threadId", "  "}});
  // The larger of 5 and 3 is kept, so a late update cannot move the sequence back, yet its status
  // is still taken.
  EXPECT_EQ(finalizing["lastEventSeq"], 5);
  EXPECT_EQ(finalizing["status"], "finalizing");
  // The blank thread id and the absent turn id both end up null.
  EXPECT_EQ(finalizing["threadId"], nullptr);
  EXPECT_EQ(finalizing["turnId"], nullptr);
  EXPECT_EQ(finalizing["createdAt"], running["createdAt"]);
  EXPECT_EQ(ok("conversation_get_latest_task_state", {{"conversationId", conversation}}), finalizing);

  expect_errors({
      {"conversation_append_message", {{"conversationId", "missing"}, {"role", "user"}, {"content", "x"}}, kForeignKey},
      {"conversation_append_message",
       {{"conversationId", " "}, {"role", "user"}, {"content", "x"}},
       "无效输入: 会话 ID 不能为空"},
      {"conversation_append_message",
       {{"conversationId", conversation}, {"role", " "}, {"content", "x"}},
       "无效输入: 消息角色不能为空"},
      {"conversation_get_latest_task_state", {{"conversationId", "\u3000"}}, "无效输入: 会话 ID 不能为空"},
      {"conversation_upsert_task_state",
       {{"conversationId", conversation}, {"taskId", " "}, {"status", "running"}, {"lastEventSeq", 1}},
       "无效输入: 任务 ID 不能为空"},
      {"conversation_upsert_task_state",
       {{"conversationId", "missing"}, {"taskId", "t2"}, {"status", "running"}, {"lastEventSeq", 1}},
       kForeignKey},
  });
}

// A file an older version wrote is brought to the current schema by the
// first command, and its rows are read through the commands.
TEST_F(StoreCommandsTest, OlderDatabaseFileIsMigratedOnFirstUse) {
  // The program has not started yet, so the test must make the folder itself before it can write
  // the old file.
  fs::create_directories(database_file().parent_path());
  store::testing::build_from_fixture(database_file(), "schema_v11.sql");
  {
    auto connection = raw_connection(database_file());
    // These inserts name no columns, so they fit only the version 11 tables. Messages have no
    // metadata column there, which is why the migration has to supply a value.
    exec(connection, R"(
      INSERT INTO projects VALUES ('old', 'Old', '/old', '2023-01-01T00:00:00Z', '2023-01-01T00:00:00Z');
      INSERT INTO conversations VALUES ('c-old', 'old', 'Kept', '2023-01-02T00:00:00Z', '2023-01-02T00:00:00Z', NULL);
      INSERT INTO messages VALUES ('m1', 'c-old', 'user', 'first', '2023-01-02T00:00:01Z');
      INSERT INTO messages VALUES ('m2', 'c-old', 'assistant', 'second', '2023-01-02T00:00:02Z');
    )");
    // Guards the test itself: with a fixture already at the current version, the checks below
    // would prove nothing about migration.
    ASSERT_EQ(user_version(connection), 11);
  }
  start();

  Json listed = ok("project_list_conversations", {{"projectId", "old"}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["title"], "Kept");
  // The old row had no such field, so this and the archived flag below are defaults filled in for
  // existing conversations.
  EXPECT_EQ(listed[0]["codexStatus"], "unbound");
  EXPECT_EQ(listed[0]["archived"], false);
  {
    auto connection = raw_connection(database_file());
    EXPECT_EQ(user_version(connection), 15);
  }

  Json messages = ok("conversation_list_messages", {{"conversationId", "c-old"}});
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["id"], "m1");
  EXPECT_EQ(messages[0]["metadataJson"], "{}");
  EXPECT_EQ(messages[1]["content"], "second");
  EXPECT_EQ(ok("conversation_list_user_prompt_history", {{"conversationId", "c-old"}}), Json::array({"first"}));
  // Writing must work after the migration too: the new row's foreign key has to accept a
  // conversation carried over from the old file.
  Json added = ok("conversation_append_message", {{"conversationId", "c-old"}, {"role", "user"}, {"content", "third"}});
  EXPECT_EQ(added["conversationId"], "c-old");
}

}  // namespace
}  // namespace mirevak::e2e

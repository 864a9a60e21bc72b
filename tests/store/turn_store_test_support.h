/*
 * Puts rows into the store's tables directly and reads them back the same way, so that tests can
 * start from any stored state and check results without relying on the functions they test. Each
 * helper opens its own connection and lets it go on return, so it shares no open transaction with
 * the code under test and sees only what has been committed. Rows build on each other: a project,
 * then its conversation, then messages, pending rows and tasks. SetUp provides conversation c1,
 * which the defaults of the other helpers refer to.
 */
#pragma once
// A database with projects, conversations, tasks and pending messages made
// by plain SQL, for the tests of the turn store (task states, snapshots,
// finalisation, pending queue) and of scheduled tasks and runs.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "store/database.h"
#include "store_test_support.h"

namespace mirevak::store::testing {

// A queued chat message as the submission leaves it: the user message
// "codex-user-<conversation>-<id>", the pending row "codex-pending-<id>" and,
// unless told otherwise, the task "codex-turn-<id>" in status "queued".
struct PendingSeed {
  // Has no default because the IDs of the message, the pending row and the task are built from it.
  // Only the message ID also contains the conversation, so seeds in different conversations still
  // need different values here.
  std::string client_request_id;
  std::string conversation_id = "c1";
  std::string created_at = "2025-01-01T00:00:00+00:00";
  std::string status = "queued";
  std::string content = "hello";
  std::string attachments_json = "[]";
  std::optional<std::string> model_config_json;
  std::optional<std::string> workflow_skill_path;
  std::string selected_skills_json = "[]";
  // Set to nullopt to leave a pending row without a task.
  std::optional<std::string> task_status = "queued";
  std::optional<std::string> cwd;
};

class TurnStoreTest : public StoreDatabaseTest {
 protected:
  // A derived fixture that overrides this has to call it first, since the rows it adds belong to
  // c1.
  void SetUp() override {
    StoreDatabaseTest::SetUp();
    add_conversation("c1");
  }

  void sql(const std::string& text) const {
    auto connection = connect();
    exec(connection, text);
  }
  std::string text_of(const std::string& query) const {
    auto connection = connect();
    return single_text(connection, query);
  }
  std::vector<std::string> texts_of(const std::string& query) const {
    auto connection = connect();
    return column_texts(connection, query);
  }

  // Adds the project when it is new, then the conversation.
  void add_conversation(const std::string& id, const std::string& project = "p1",
                        const std::optional<std::string>& cwd = "/work/p1") const {
    auto connection = connect();
    // 't0' is not a real time. Any later write of updated_at therefore shows, but as text it sorts
    // after every date that starts with a digit, so it is unfit for tests of order.
    must(connection.execute(
        "INSERT OR IGNORE INTO projects (id, name, path, created_at, updated_at) VALUES (?1, 'Project', ?2, 't0', 't0')",
        project, "/work/" + project));
    // The working directory does not follow the project: with project "p2" and no cwd given, the
    // project's path is /work/p2 and codex_cwd is still /work/p1.
    must(
        connection.execute("INSERT INTO conversations (id, project_id, title, created_at, updated_at, codex_cwd)"
                           " VALUES (?1, ?2, 'Title', 't0', 't0', ?3)",
                           id, project, cwd));
  }

  void add_task(const std::string& task_id, const std::string& status, const std::string& conversation = "c1",
                const std::string& created_at = "2025-01-01T00:00:00+00:00", std::int64_t seq = 0) const {
    // created_at also fills updated_at, as ?5 is used twice.
    auto connection = connect();
    must(connection.execute(
        "INSERT INTO conversation_tasks (task_id, conversation_id, status, last_event_seq, created_at, updated_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?5)",
        task_id, conversation, status, seq, created_at));
  }

  void add_pending(const PendingSeed& seed) const {
    auto connection = connect();
    const std::string& id = seed.client_request_id;
    // The message goes in first because the pending row names it in message_id.
    must(
        connection.execute("INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
                           " VALUES (?1, ?2, 'user', ?3, '{}', ?4)",
                           user_message_id(seed), seed.conversation_id, seed.content, seed.created_at));
    // The model is NULL for every seed, and ?11 gives both times the same value.
    must(connection.execute(
        "INSERT INTO conversation_pending_messages (id, client_request_id, conversation_id, message_id, content,"
        " attachments_json, model, model_config_json, workflow_skill_path, selected_skills_json, status,"
        " created_at, updated_at, cwd) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7, ?8, ?9, ?10, ?11, ?11, ?12)",
        "codex-pending-" + id, id, seed.conversation_id, user_message_id(seed), seed.content, seed.attachments_json,
        seed.model_config_json, seed.workflow_skill_path, seed.selected_skills_json, seed.status, seed.created_at,
        seed.cwd));
    // The task takes the seed's conversation and time, and its last_event_seq stays at the default
    // 0.
    if (seed.task_status) add_task("codex-turn-" + id, *seed.task_status, seed.conversation_id, seed.created_at);
  }

  // Used for both inserts, so that the pending row's message_id matches the message: conversation
  // c1 and request r1 give "codex-user-c1-r1".
  static std::string user_message_id(const PendingSeed& seed) {
    return "codex-user-" + seed.conversation_id + "-" + seed.client_request_id;
  }
};

}  // namespace mirevak::store::testing

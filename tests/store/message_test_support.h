#pragma once
// A database with projects and conversations made by plain SQL, and quick
// ways to put messages into it, for the message tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "store/database.h"
#include "store_test_support.h"

namespace mirevak::store::testing {

class MessageDatabaseTest : public StoreDatabaseTest {
 protected:
  void SetUp() override {
    StoreDatabaseTest::SetUp();
    add_conversation("c1");
  }

  // One connection kept for the fixture's own statements, so that filling a
  // conversation does not open a connection per row.
  Connection& shared() const {
    if (!shared_) shared_ = std::make_unique<Connection>(connect());
    return *shared_;
  }

  void sql(const std::string& text) const { exec(shared(), text); }
  std::string text_of(const std::string& query) const { return single_text(shared(), query); }

  // Adds the project when it is new, then the conversation.
  void add_conversation(const std::string& id, const std::string& project = "p1",
                        const std::string& title = "Title") const {
    sql(fmt::format(
        "INSERT OR IGNORE INTO projects (id, name, path, created_at, updated_at, project_type)"
        " VALUES ('{0}', 'Project {0}', '/work/{0}', 't0', 't0', NULL);"
        "INSERT INTO conversations (id, project_id, title, created_at, updated_at) VALUES ('{1}', '{0}', '{2}', 't0', 't0')",
        project, id, title));
  }

  // Inserts a message as stored by any writer; texts are bound, not spliced.
  void add_message(const std::string& id, const std::string& conversation, const std::string& created_at,
                   const std::string& metadata = "{}", const std::string& role = "assistant",
                   const std::string& content = "text") const {
    must(
        shared().execute("INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                         id, conversation, role, content, metadata, created_at));
  }

  mutable std::unique_ptr<Connection> shared_;
};

// Metadata of a message stored by an agent turn.
inline std::string task_metadata(const std::string& task_id) {
  return fmt::format(R"({{"codexTaskId":"{}"}})", task_id);
}

}  // namespace mirevak::store::testing

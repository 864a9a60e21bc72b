// Bringing database files to the current schema: new files, older shapes
// built from their own SQL, and repeat runs.

#include "store/migration.h"

#include <gtest/gtest.h>

#include <thread>

#include "store/schema.h"
#include "store_test_support.h"

namespace mirevak::store {
namespace {

using testing::column_texts;
using testing::exec;
using testing::must;
using testing::single_text;

// Opens database files in different states through Database::open_at, which brings them to schema
// version 15, and then inspects the result with plain SQL. legacy() builds an old file from a
// fixture script and fills it before the migration sees it; connect() gives a connection of the
// kind the program uses, and raw_connection looks at or alters a file without migrating it. The
// order in most tests is therefore build, open, query. Expected rows are often columns joined into
// one text, with ifnull around nullable ones because a single NULL would turn the whole text into
// NULL.
class MigrationTest : public ::testing::Test {
 protected:
  std::filesystem::path file(const std::string& name = "store.sqlite") { return dir.path() / name; }

  // A database built from a fixture, then given rows with foreign keys off.
  std::filesystem::path legacy(const std::string& fixture, const std::string& rows = "") {
    // The fixture's name becomes part of the file name, for example schema_v11.sql.sqlite, so an
    // old file can stand beside store.sqlite or fresh.sqlite in one folder.
    auto path = file(fixture + ".sqlite");
    testing::build_from_fixture(path, fixture);
    if (!rows.empty()) {
      // The connection lives only in this block, so it is closed before the caller opens the file
      // for migration. With foreign keys off, rows may point at parents that do not exist, which
      // the scheduled task test needs.
      auto conn = testing::raw_connection(path);
      exec(conn, rows);
    }
    return path;
  }

  // Several tests pass a temporary Database here, which is gone at the end of the statement, so
  // the connection must stay usable without it.
  Connection connect(const Database& database) { return must(open_connection(database)); }

  // Belongs to the fixture object, so it outlives the connections that are local to a test body.
  testing::TempDir dir;
};

TEST_F(MigrationTest, ANewFileGetsEveryTableAndIndex) {
  auto database = must(Database::open_at(file()));
  auto conn = connect(database);
  EXPECT_EQ(testing::user_version(conn), 15);
  // The whole list is compared, so a table added to the schema must be added here as well, in name
  // order.
  EXPECT_EQ(
      column_texts(conn, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
      (std::vector<std::string>{"conversation_drafts", "conversation_message_counts", "conversation_pending_messages",
                                "conversation_tasks", "conversation_turn_snapshots", "conversations", "messages",
                                "projects", "scheduled_task_runs", "scheduled_tasks"}));
  // Indexes that SQLite makes by itself for primary keys and unique constraints have no SQL text;
  // the filter drops them and leaves those the schema creates by name.
  EXPECT_EQ(
      column_texts(conn, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
      (std::vector<std::string>{"idx_conversation_drafts_project_id", "idx_conversation_tasks_conversation_id",
                                "idx_conversations_codex_thread_id", "idx_conversations_project_id",
                                "idx_messages_conversation_created_id", "idx_messages_conversation_task",
                                "idx_pending_messages_conversation_status_created", "idx_scheduled_task_runs_status",
                                "idx_scheduled_task_runs_task_scheduled_for", "idx_scheduled_tasks_due"}));
}

TEST_F(MigrationTest, AFileFromANewerVersionIsRefusedUntouched) {
  {
    // 16 is one above the supported 15, the smallest version that must be refused. The block
    // closes this connection before the file is opened below.
    auto conn = testing::raw_connection(file());
    exec(conn, "CREATE TABLE future (x); PRAGMA user_version = 16");
  }
  auto database = Database::open_at(file());
  ASSERT_FALSE(database);
  EXPECT_EQ(database.error(), AppError::config("数据库版本 16 高于当前支持版本 15"));
  EXPECT_EQ(database.error().display(), "配置错误: 数据库版本 16 高于当前支持版本 15");
  auto conn = testing::raw_connection(file());
  EXPECT_EQ(testing::user_version(conn), 16);
  // The one table is still alone, so the version is checked before any table of the schema is
  // created.
  EXPECT_EQ(column_texts(conn, "SELECT name FROM sqlite_master"), std::vector<std::string>{"future"});
}

TEST_F(MigrationTest, RunningAgainOnACurrentFileChangesNothing) {
  auto database = must(Database::open_at(file()));
  {
    auto conn = connect(database);
    // The conversation has both a skill path and a thread id, the values that the renaming of
    // paths and the clearing of shared threads look at. Both are already in order, so neither step
    // may alter the row.
    exec(conn,
         "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't0', 't0');"
         "INSERT INTO conversations (id, project_id, title, created_at, updated_at, workflow_skill_path,"
         " codex_thread_id) VALUES ('c', 'p', 'T', 't0', 't0', 'drama-gen/SKILL.md', 'thread');");
  }
  // Takes the SQL text of every schema object together with the conversation's data, so a table
  // made anew in another form shows as well as a changed row. ifnull keeps the automatic indexes,
  // whose SQL is NULL, in the list.
  auto snapshot = [&] {
    auto conn = testing::raw_connection(file());
    auto rows =
        column_texts(conn, "SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_master ORDER BY name");
    auto data =
        column_texts(conn, "SELECT id || title || updated_at || workflow_skill_path || archived FROM conversations");
    rows.insert(rows.end(), data.begin(), data.end());
    return rows;
  };
  auto before = snapshot();
  must(Database::open_at(file()));
  EXPECT_EQ(snapshot(), before);
}

// Older files reach the same schema as a new one (columns added by the
// migration stand at the end, so column order is not compared).
class MigratedShapeTest : public MigrationTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MigratedShapeTest, ReachesTheCurrentSchema) {
  // The reference is a new file made in the same run, so the test needs no written copy of the
  // schema and follows it when it changes.
  auto fresh = must(Database::open_at(file("fresh.sqlite")));
  auto fresh_conn = connect(fresh);
  auto migrated = must(Database::open_at(legacy(GetParam())));
  auto conn = connect(migrated);
  EXPECT_EQ(testing::user_version(conn), 15);
  EXPECT_EQ(testing::schema_shape(conn), testing::schema_shape(fresh_conn));
}

// What the foreign keys do, on new and migrated files alike.
TEST_P(MigratedShapeTest, ForeignKeysCascadeAsTheSchemaSays) {
  auto database = must(Database::open_at(legacy(GetParam())));
  auto conn = connect(database);
  // One row in each table that hangs on the project or conversation, but two messages with a
  // pending entry each, so that deleting one message can be told apart from clearing the table.
  // The inserts run under foreign keys, hence parents come before children.
  exec(conn, R"(
    INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't');
    INSERT INTO conversations (id, project_id, title, created_at, updated_at) VALUES ('c', 'p', 'C', 't', 't');
    INSERT INTO messages (id, conversation_id, role, content, created_at) VALUES ('m', 'c', 'user', 'hi', 't');
    INSERT INTO messages (id, conversation_id, role, content, created_at) VALUES ('m2', 'c', 'user', 'yo', 't');
    INSERT INTO conversation_drafts (project_id, conversation_id, content, updated_at) VALUES ('p', 'c', 'd', 't');
    INSERT INTO conversation_tasks (task_id, conversation_id, status, created_at, updated_at)
      VALUES ('k', 'c', 'running', 't', 't');
    INSERT INTO conversation_turn_snapshots (task_id, conversation_id, snapshot_seq, projection_json, created_at,
      updated_at) VALUES ('k', 'c', 1, '{}', 't', 't');
    INSERT INTO conversation_pending_messages (id, client_request_id, conversation_id, message_id, content,
      attachments_json, selected_skills_json, status, created_at, updated_at)
      VALUES ('q', 'r', 'c', 'm', 'hi', '[]', '[]', 'queued', 't', 't');
    INSERT INTO conversation_pending_messages (id, client_request_id, conversation_id, message_id, content,
      attachments_json, selected_skills_json, status, created_at, updated_at)
      VALUES ('q2', 'r2', 'c', 'm2', 'yo', '[]', '[]', 'queued', 't', 't');
    INSERT INTO scheduled_tasks (id, project_id, name, prompt, schedule_kind, schedule_json, created_at, updated_at)
      VALUES ('s', 'p', 'S', 'go', 'daily', '{}', 't', 't');
    INSERT INTO scheduled_task_runs (id, scheduled_task_id, conversation_id, scheduled_for, status, created_at,
      updated_at) VALUES ('run', 's', 'c', 't', 'queued', 't', 't');
  )");
  auto count = [&](const char* table) { return single_text(conn, std::string("SELECT count(*) FROM ") + table); };

  // Deleting m2 must take q2 with it and leave q, which points at m.
  exec(conn, "DELETE FROM messages WHERE id = 'm2'");
  EXPECT_EQ(column_texts(conn, "SELECT id FROM conversation_pending_messages"), std::vector<std::string>{"q"});

  exec(conn, "DELETE FROM conversations WHERE id = 'c'");
  for (const char* table :
       {"messages", "conversation_tasks", "conversation_turn_snapshots", "conversation_pending_messages"}) {
    EXPECT_EQ(count(table), "0") << table;
  }
  // The run outlives its conversation with the reference set to NULL, because it still belongs to
  // task s.
  EXPECT_EQ(single_text(conn, "SELECT conversation_id FROM scheduled_task_runs"), "NULL");
  EXPECT_EQ(count("conversation_drafts"), "1") << "drafts have no foreign key on the conversation";

  // Drafts and scheduled tasks go with the project directly; the run follows one step later,
  // through its task.
  exec(conn, "DELETE FROM projects WHERE id = 'p'");
  for (const char* table : {"conversation_drafts", "scheduled_tasks", "scheduled_task_runs"}) {
    EXPECT_EQ(count(table), "0") << table;
  }
  // The check yields a row for each broken reference, and "<no row>" is how single_text reports an
  // empty result.
  EXPECT_EQ(single_text(conn, "PRAGMA foreign_key_check"), "<no row>");
}

// Test names may hold only letters, digits and underscores, so the dot has to go: three characters
// from position 7 of "schema_v11.sql" give "v11". A fixture with another name pattern would need
// another cut.
INSTANTIATE_TEST_SUITE_P(Files, MigratedShapeTest, ::testing::Values("schema_v11.sql", "schema_v14.sql"),
                         [](const auto& test) { return std::string(test.param).substr(7, 3); });

TEST_F(MigrationTest, AFileBelowVersion12GainsColumnsAndLosesTheOldIndex) {
  // The inserts name no columns, so the number and order of values must match the version 11
  // tables: five for projects, six for conversations, five for messages.
  auto path = legacy("schema_v11.sql",
                     "INSERT INTO projects VALUES ('p', 'P', '/nowhere', 't0', 't0');"
                     "INSERT INTO conversations VALUES ('c', 'p', 'T', 't0', 't0', NULL);"
                     "INSERT INTO messages VALUES ('m', 'c', 'user', 'hi', 't0');");
  auto conn = connect(must(Database::open_at(path)));
  EXPECT_EQ(single_text(conn, "SELECT managed || '|' || ifnull(project_type, 'NULL') FROM projects"), "0|NULL");
  // The three digits are pinned, archived and codex_queue_paused, so a conversation from before
  // these columns starts unbound with all of them off.
  EXPECT_EQ(
      single_text(conn, "SELECT codex_status || '|' || pinned || archived || codex_queue_paused FROM conversations"),
      "unbound|000");
  EXPECT_EQ(single_text(conn, "SELECT metadata_json FROM messages"), "{}");
  EXPECT_EQ(single_text(conn, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_messages_conversation_id'"), "0");
}

// The counts behind a page's total start from the messages a file holds, and
// are made again when a trigger that keeps them has gone missing.
TEST_F(MigrationTest, MessageCountsStartFromTheMessagesThere) {
  // c1 holds two messages, c2 one and c3 none. A conversation without messages gets no row in the
  // counts, not a row with zero, so c3 is absent from the first result.
  auto path = legacy("schema_v14.sql", R"(
    INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't');
    INSERT INTO conversations (id, project_id, title, created_at, updated_at)
      VALUES ('c1', 'p', 'C', 't', 't'), ('c2', 'p', 'C', 't', 't'), ('c3', 'p', 'C', 't', 't');
    INSERT INTO messages (id, conversation_id, role, content, created_at)
      VALUES ('m1', 'c1', 'user', 'x', 't'), ('m2', 'c1', 'user', 'x', 't'), ('m3', 'c2', 'user', 'x', 't');
  )");
  const std::string counts =
      "SELECT conversation_id || '=' || message_count FROM conversation_message_counts ORDER BY 1";
  {
    auto conn = connect(must(Database::open_at(path)));
    EXPECT_EQ(column_texts(conn, counts), (std::vector<std::string>{"c1=2", "c2=1"}));
  }
  {
    // Goes around the migration to put the file in the broken state: with the insert trigger gone,
    // m4 is stored but not counted.
    auto conn = testing::raw_connection(path);
    exec(conn,
         "DROP TRIGGER conversation_message_counts_insert;"
         "INSERT INTO messages (id, conversation_id, role, content, created_at) VALUES ('m4', 'c3', 'user', 'x', 't')");
  }
  auto conn = connect(must(Database::open_at(path)));
  // c3=1 shows that the counts were taken from the messages again; the stale table had no row for
  // c3.
  EXPECT_EQ(column_texts(conn, counts), (std::vector<std::string>{"c1=2", "c2=1", "c3=1"}));
  // A recount alone would pass the check above. Only a restored trigger brings c3 from 1 to 2
  // here.
  exec(conn,
       "INSERT INTO messages (id, conversation_id, role, content, created_at) VALUES ('m5', 'c3', 'user', 'x', 't')");
  EXPECT_EQ(column_texts(conn, counts), (std::vector<std::string>{"c1=2", "c2=1", "c3=2"}));
}

TEST_F(MigrationTest, LegacyScheduledTasksMoveToTheirConversationsProject) {
  // s1 fills every optional column and s2 leaves them NULL, so both ways through the copy are
  // covered. s3 names a conversation that does not exist, which makes r2 a run of a task with no
  // project to move to.
  auto path = legacy("schema_v11.sql", R"(
    INSERT INTO projects VALUES ('p1', 'One', '/one', 't0', 't0');
    INSERT INTO projects VALUES ('p2', 'Two', '/two', 't0', 't0');
    INSERT INTO conversations VALUES ('c1', 'p1', 'Daily', 't0', 't0', 'drama-gen/SKILL.md');
    INSERT INTO conversations VALUES ('c2', 'p2', 'Weekly', 't0', 't0', NULL);
    INSERT INTO conversations VALUES ('c3', 'p1', 'Untouched', 't0', 't0', NULL);
    INSERT INTO scheduled_tasks VALUES
      ('s1', 'c1', 'Morning', 'summarise', 'daily', '{"at":"08:00"}', 'read-only', 'model-a', 0,
       '2025-01-02T08:00:00+00:00', '2025-01-01T08:00:00+00:00', 't1', 't2'),
      ('s2', 'c2', 'Weekly', 'review', 'weekly', '{}', 'full-auto', NULL, 1, NULL, NULL, 't1', 't1'),
      ('s3', 'gone', 'Orphan', 'x', 'daily', '{}', 'full-auto', NULL, 1, NULL, NULL, 't1', 't1');
    INSERT INTO scheduled_task_runs VALUES
      ('r1', 's1', '2025-01-01T08:00:00+00:00', 'success', 'k1', 't3', 't4', NULL, 't3', 't4'),
      ('r2', 's3', '2025-01-01T09:00:00+00:00', 'failed', NULL, NULL, NULL, 'boom', 't3', 't3');
  )");
  auto conn = connect(must(Database::open_at(path)));

  // The project and the skill path come from the task's conversation: s1 belongs to c1 and so gets
  // p1 and drama-gen/SKILL.md, while s2 gets p2 and no path. s3 is missing since no conversation
  // gives it a project.
  EXPECT_EQ(
      column_texts(conn,
                   "SELECT id || '|' || project_id || '|' || name || '|' || prompt || '|' || schedule_kind || '|' ||"
                   " schedule_json || '|' || permission_mode || '|' || ifnull(model_id, 'NULL') || '|' ||"
                   " ifnull(workflow_skill_path, 'NULL') || '|' || enabled || '|' || ifnull(next_run_at, 'NULL')"
                   " || '|' || ifnull(last_run_at, 'NULL') || '|' || created_at || '|' || updated_at"
                   " FROM scheduled_tasks ORDER BY id"),
      (std::vector<std::string>{
          "s1|p1|Morning|summarise|daily|{\"at\":\"08:00\"}|read-only|model-a|drama-gen/SKILL.md|0|"
          "2025-01-02T08:00:00+00:00|2025-01-01T08:00:00+00:00|t1|t2",
          "s2|p2|Weekly|review|weekly|{}|full-auto|NULL|NULL|1|NULL|NULL|t1|t1"}));
  // Runs keep every value and learn their task's conversation; a run of a task
  // that was not carried over is kept as it was.
  EXPECT_EQ(
      column_texts(conn,
                   "SELECT id || '|' || scheduled_task_id || '|' || conversation_id || '|' || scheduled_for || '|'"
                   " || status || '|' || ifnull(codex_task_id, 'NULL') || '|' || ifnull(error_message, 'NULL')"
                   " FROM scheduled_task_runs ORDER BY id"),
      (std::vector<std::string>{"r1|s1|c1|2025-01-01T08:00:00+00:00|success|k1|NULL",
                                "r2|s3|gone|2025-01-01T09:00:00+00:00|failed|NULL|boom"}));
  // The last digit is the archived flag: c1 and c2, which held a scheduled task, are now archived,
  // and c3, which had none, is not.
  EXPECT_EQ(column_texts(conn, "SELECT id || archived FROM conversations ORDER BY id"),
            (std::vector<std::string>{"c11", "c21", "c30"}));
  // No table or other object with "legacy" in its name may stay behind once the rows are copied.
  EXPECT_EQ(single_text(conn, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%legacy%'"), "0");
  // The connection handed out after the rebuild must enforce foreign keys, even though r2 still
  // refers to a task and a conversation that are absent.
  EXPECT_EQ(single_text(conn, "PRAGMA foreign_keys"), "1");
}

TEST_F(MigrationTest, AFailedRebuildLeavesTheFileAsItWasAndReportsSqlite) {
  // A legacy task table without model_id cannot be carried over.
  auto path = legacy("schema_v11.sql",
                     "ALTER TABLE scheduled_tasks DROP COLUMN model_id;"
                     "INSERT INTO projects VALUES ('p', 'P', '/p', 't0', 't0');"
                     "INSERT INTO conversations VALUES ('c', 'p', 'T', 't0', 't0', NULL);"
                     "INSERT INTO scheduled_tasks VALUES ('s', 'c', 'S', 'x', 'daily', '{}', 'full-auto', 1,"
                     " NULL, NULL, 't', 't');");
  // The copy reads model_id, which the old table no longer has, so SQLite reports an error in the
  // middle of the rebuild.
  auto database = Database::open_at(path);
  ASSERT_FALSE(database);
  EXPECT_EQ(database.error().kind, AppError::Kind::Sqlite);
  auto conn = testing::raw_connection(path);
  // The version stays at 11, so the file does not pass for a migrated one after the failure.
  EXPECT_EQ(testing::user_version(conn), 11);
  EXPECT_EQ(single_text(conn, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%legacy%'"), "0");
  // The old table is back under its own name, with its conversation_id column and its row.
  EXPECT_EQ(single_text(conn, "SELECT conversation_id FROM scheduled_tasks"), "c");
  // The fixture's six-value conversations have no archived column, so the columns added ahead of
  // the rebuild remain. What must not remain is the archiving of c, which goes with moving its
  // task.
  EXPECT_EQ(single_text(conn, "SELECT archived FROM conversations"), "0");
}

TEST_F(MigrationTest, RunsWhoseForeignKeyNamesTheLegacyTableAreRebuilt) {
  // r1 and r2 between them give each nullable column of a run both a value and a NULL, and nearly
  // every value is different, so a copy that mixed up columns would show.
  auto path = legacy("schema_v14.sql", R"(
    INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't');
    INSERT INTO conversations (id, project_id, title, created_at, updated_at) VALUES ('c', 'p', 'C', 't', 't');
    INSERT INTO scheduled_tasks (id, project_id, name, prompt, schedule_kind, schedule_json, created_at, updated_at)
      VALUES ('s', 'p', 'S', 'go', 'daily', '{}', 't', 't');
    INSERT INTO scheduled_task_runs VALUES
      ('r1', 's', 'c', 'f1', 'running', 'k', 'st', NULL, NULL, 'c1', 'u1'),
      ('r2', 's', NULL, 'f2', 'failed', NULL, NULL, 'fin', 'err', 'c2', 'u2');
  )");
  auto conn = connect(must(Database::open_at(path)));
  // The column is called table, an SQL keyword, and needs the quotes. Both keys must name the live
  // tables, with no reference left to a renamed one.
  EXPECT_EQ(column_texts(conn, "SELECT \"table\" FROM pragma_foreign_key_list('scheduled_task_runs') ORDER BY 1"),
            (std::vector<std::string>{"conversations", "scheduled_tasks"}));
  // Read r1 as id r1, task s, conversation c, scheduled f1, status running, codex task k, started
  // st, then two dashes for the missing finish and error, and the times c1 and u1.
  EXPECT_EQ(
      column_texts(conn,
                   "SELECT id || scheduled_task_id || ifnull(conversation_id, '-') || scheduled_for || status ||"
                   " ifnull(codex_task_id, '-') || ifnull(started_at, '-') || ifnull(finished_at, '-') ||"
                   " ifnull(error_message, '-') || created_at || updated_at FROM scheduled_task_runs ORDER BY id"),
      (std::vector<std::string>{"r1scf1runningkst--c1u1", "r2s-f2failed--finerrc2u2"}));
  // Runs can be written again under the foreign keys.
  EXPECT_TRUE(conn.execute("UPDATE scheduled_task_runs SET status = 'success' WHERE id = 'r1'"));
}

TEST_F(MigrationTest, ConversationsSharingAThreadKeepItOnlyOnTheNewest) {
  // th-1 is shared with different update times, th-2 with equal ones, and th-3 has a single
  // holder.
  auto path = legacy("schema_v14.sql", R"(
    INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't');
    INSERT INTO conversations (id, project_id, title, created_at, updated_at, codex_thread_id, codex_status) VALUES
      ('old', 'p', 'A', 't', '2025-01-01T00:00:00+00:00', 'th-1', 'active'),
      ('new', 'p', 'B', 't', '2025-02-01T00:00:00+00:00', 'th-1', 'active'),
      ('tie-a', 'p', 'C', 't', '2025-03-01T00:00:00+00:00', 'th-2', 'active'),
      ('tie-b', 'p', 'D', 't', '2025-03-01T00:00:00+00:00', 'th-2', 'active'),
      ('own', 'p', 'E', 't', '2025-01-01T00:00:00+00:00', 'th-3', 'expired');
  )");
  auto conn = connect(must(Database::open_at(path)));
  // new wins th-1 by its later updated_at; in the tie tie-b wins, the later of the two by id and
  // by insertion. A loser gives up its status along with the thread, and own keeps both although
  // it is expired.
  EXPECT_EQ(column_texts(conn,
                         "SELECT id || ':' || ifnull(codex_thread_id, '-') || ':' || codex_status"
                         " FROM conversations ORDER BY id"),
            (std::vector<std::string>{"new:th-1:active", "old:-:unbound", "own:th-3:expired", "tie-a:-:unbound",
                                      "tie-b:th-2:active"}));
  // Duplicates have to be cleared before this index can be created. Rows without a thread do not
  // collide in it, since SQLite treats NULLs in a unique index as distinct.
  EXPECT_FALSE(conn.execute("UPDATE conversations SET codex_thread_id = 'th-1' WHERE id = 'old'"))
      << "the unique thread index is in place";
}

TEST_F(MigrationTest, OlderSkillPathsAreRenamedOnEveryRun) {
  struct Case {
    std::string path, title, want_path, want_title;
  };
  // Paths match without regard to case or outer spaces, but a leading tab is not stripped, so that
  // row stays as it is. The title turns into "voz" only if the path was the short-drama-gen one
  // and the trimmed title is exactly short-drama-gen; "Short-Drama-Gen" and "My drama" are kept.
  const Case cases[] = {
      {"workflow-skills/drama-gen/SKILL.md", "short-drama-gen", "drama-gen/SKILL.md", "short-drama-gen"},
      {"  Workflow-Skills/DRAMA-GEN/skill.md  ", "Plan", "drama-gen/SKILL.md", "Plan"},
      {"drama-gen/workflow-skills/drama-gen/SKILL.md", "Plan", "drama-gen/SKILL.md", "Plan"},
      {"workflow-skills/short-drama-gen/SKILL.md", " short-drama-gen ", "drama-gen/SKILL.md", "voz"},
      {"WORKFLOW-SKILLS/short-drama-gen/SKILL.md", "Short-Drama-Gen", "drama-gen/SKILL.md", "Short-Drama-Gen"},
      {"workflow-skills/short-drama-gen/SKILL.md", "My drama", "drama-gen/SKILL.md", "My drama"},
      {"\tworkflow-skills/drama-gen/SKILL.md", "Tab", "\tworkflow-skills/drama-gen/SKILL.md", "Tab"},
      {"other/SKILL.md", "short-drama-gen", "other/SKILL.md", "short-drama-gen"},
  };
  // Opened before the rows exist, so this run has nothing to rename and the old paths enter a file
  // that is already current.
  auto database = must(Database::open_at(file()));
  {
    auto conn = connect(database);
    exec(conn, "INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't')");
    int n = 0;
    for (const auto& c : cases) {
      // The id is the position in the case list, "0" to "7", and the second loop counts the same
      // way to find each row again.
      must(
          conn.execute("INSERT INTO conversations (id, project_id, title, created_at, updated_at, workflow_skill_path)"
                       " VALUES (?1, 'p', ?2, 't', 'u', ?3)",
                       std::to_string(n++), c.title, c.path));
    }
  }
  // The next start of the program finds the rows written in the meantime;
  // a copy of the file is new to this process, as the file is to the next.
  {
    auto conn = connect(database);
    // Writes the whole database, rows included, to a new file under another path.
    exec(conn, "VACUUM INTO '" + file("next-start.sqlite").string() + "'");
  }
  auto conn = connect(must(Database::open_at(file("next-start.sqlite"))));
  int n = 0;
  for (const auto& c : cases) {
    // must unwraps the result of the query and value() the optional row, so both a failed query
    // and a lost conversation stop the test here.
    auto row = must(conn.query_one(
                        "SELECT workflow_skill_path, title, updated_at FROM conversations WHERE id = ?1",
                        [](Row& r) {
                          return std::vector<std::string>{r.text(0), r.text(1), r.text(2)};
                        },
                        std::to_string(n++)))
                   .value();
    // updated_at must still be "u": a renamed path does not count as a change to the conversation.
    EXPECT_EQ(row, (std::vector<std::string>{c.want_path, c.want_title, "u"})) << c.path << " / " << c.title;
  }
}

TEST_F(MigrationTest, SeveralThreadsMayMigrateTheSameNewFileAtOnce) {
  constexpr int kThreads = 6;
  // One slot for each thread, sized before they start; no two threads write the same element, so
  // no lock is needed.
  std::vector<std::optional<AppError>> errors(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Every thread makes its own Database for a path where no file exists yet, so they compete
      // to create the schema, and those that come late must find it done or wait, not fail.
      auto database = Database::open_at(file());
      if (!database) errors[i] = database.error();
    });
  }
  for (auto& t : threads) t.join();
  // The message is built only when the check fails, that is when the optional holds an error, so
  // an empty one is not dereferenced.
  for (const auto& error : errors) EXPECT_FALSE(error) << error->display();
  auto conn = testing::raw_connection(file());
  EXPECT_EQ(testing::user_version(conn), 15);
}

}  // namespace
}  // namespace mirevak::store

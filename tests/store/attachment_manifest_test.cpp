// Copying the attachments of older project manifests into message metadata,
// and the readers of attachment-like values.

#include "store/attachment_manifest.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "base/files_within.h"
#include "base/json.h"
#include "store/attachment_fields.h"
#include "store/log.h"
#include "store/migration.h"
#include "store_test_support.h"

namespace mirevak::store {
namespace {

using testing::exec;
using testing::must;
using testing::single_text;

// Builds a version 11 database with two projects whose folders lie in a temporary directory. Tests
// write manifests and metadata through raw connections, then open the file with Database, which
// runs the migration, and read the result through a raw connection again.
class AttachmentManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come first, as the raw connection below inserts into tables that the fixture schema
    // creates.
    testing::build_from_fixture(db_file, "schema_v11.sql");
    auto conn = testing::raw_connection(db_file);
    for (const char* project : {"p1", "p2"}) {
      std::filesystem::create_directories(dir.path() / project);
      // ?1 is bound once and used for two columns. The stored path is the project's real folder,
      // since the migration looks for the manifest below it.
      must(
          conn.execute("INSERT INTO projects VALUES (?1, ?1, ?2, 't', 't')", project, (dir.path() / project).string()));
      must(conn.execute("INSERT INTO conversations VALUES (?1, ?2, 'T', 't', 't', NULL)", std::string("c-") + project,
                        project));
    }
    // The schema below version 12 has no metadata column: such messages get "{}".
    exec(conn, R"(
      INSERT INTO messages VALUES ('u1', 'c-p1', 'user', 'one', 't');
      INSERT INTO messages VALUES ('u2', 'c-p1', 'user', 'two', 't');
      INSERT INTO messages VALUES ('a1', 'c-p1', 'assistant', 'reply', 't');
      INSERT INTO messages VALUES ('other', 'c-p2', 'user', 'elsewhere', 't');
    )");
  }

  void manifest(const std::string& project, const std::string& text) {
    auto folder = dir.path() / project / ".mirevak" / "uploads";
    std::filesystem::create_directories(folder);
    // The temporary stream truncates an earlier manifest and is closed at the end of the
    // statement, so the text is on disk before a migration reads it.
    std::ofstream(folder / "attachment_manifest.json") << text;
  }

  // Adds the metadata column as a version-11 file that already had it would.
  void set_metadata(const std::string& message, const std::string& json) {
    auto conn = testing::raw_connection(db_file);
    // A migrated file already has the column, and adding it a second time would be an SQL error.
    if (!must(column_exists(conn, "messages", "metadata_json")))
      exec(conn, "ALTER TABLE messages ADD COLUMN metadata_json TEXT NOT NULL DEFAULT '{}'");
    must(conn.execute("UPDATE messages SET metadata_json = ?1 WHERE id = ?2", json, message));
  }

  std::string metadata_after_migration(const std::string& message) {
    migrate();
    return metadata(message);
  }
  void migrate() {
    // Opens the file once per version 11 state, so repeated calls within a test do nothing until
    // back_to_version_11 clears the flag.
    if (!migrated) must(Database::open_at(db_file));
    migrated = true;
  }
  // Migrates and returns what the store logged meanwhile.
  std::vector<std::string> migrate_logged() {
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    auto log = database_log();
    // The logger is shared by the whole process, so the sink is taken off again after the
    // migration. The removal drops the last sink, which is right only while nothing else adds one
    // in between.
    log->sinks().push_back(sink);
    migrate();
    log->sinks().pop_back();
    return sink->last_formatted();
  }
  // Marks the file as not yet migrated, so the next open runs the migration again.
  void back_to_version_11() {
    auto conn = testing::raw_connection(db_file);
    // Only the version number goes back. The tables keep their migrated shape, so the migration
    // has to cope with a metadata column that is already there.
    exec(conn, "PRAGMA user_version = 11");
    migrated = false;
  }
  std::string metadata(const std::string& message) {
    auto conn = testing::raw_connection(db_file);
    return single_text(conn, "SELECT metadata_json FROM messages WHERE id = '" + message + "'");
  }

  testing::TempDir dir;
  // Declared after dir because its initializer uses dir, and members are initialized in order of
  // declaration.
  std::filesystem::path db_file = dir.path() / "store.sqlite";
  bool migrated = false;
};

TEST_F(AttachmentManifestTest, EntriesLandOnTheirUserMessagesInManifestOrder) {
  manifest("p1", R"({"version": 1, "entries": [
    {"messageId": " u1 ", "name": "a.png", "path": "uploads/a.png", "mode": "copy", "size": 10,
     "externalPath": null, "isDirectory": false, "thumbnailUrl": "t", "previewUrl": "p"},
    {"messageId": "u2", "path": "dir", "isDirectory": true},
    {"messageId": "u1", "previewUrl": "x", "name": "b.txt"},
    {"messageId": "u1", "name": "  ", "path": "\u3000"},
    {"messageId": "u1", "mode": "copy"},
    {"messageId": "  ", "name": "blank-id"},
    {"messageId": 7, "name": "number-id"},
    "not an entry",
    {"messageId": "a1", "name": "to-assistant"},
    {"messageId": "other", "name": "to-another-project"},
    {"messageId": "missing", "name": "no-such-message"}
  ]})");
  // Known keys come out in a fixed order, so b.txt has its name before its previewUrl although the
  // manifest has them the other way round. An explicit null stays null, an absent key stays
  // absent, and size is not carried over.
  EXPECT_EQ(metadata_after_migration("u1"),
            R"({"attachments":[{"name":"a.png","path":"uploads/a.png","mode":"copy","externalPath":null,)"
            R"("isDirectory":false,"thumbnailUrl":"t","previewUrl":"p"},{"name":"b.txt","previewUrl":"x"}]})");
  EXPECT_EQ(metadata("u2"), R"({"attachments":[{"path":"dir","isDirectory":true}]})");
  EXPECT_EQ(metadata("a1"), "{}");
  // This message exists and is a user message, but a manifest reaches only the messages of its own
  // project.
  EXPECT_EQ(metadata("other"), "{}");
}

TEST_F(AttachmentManifestTest, ExistingMetadataDecidesWhetherAMessageIsTouched) {
  manifest("p1", R"({"entries":[{"messageId":"u1","name":"new.png"}]})");
  const std::string list = R"([{"name":"new.png"}])";
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      {"{}", R"({"attachments":)" + list + "}"},
      // An empty list is replaced in its place; other members keep their order and form.
      {R"({"model":"m","attachments":[],"n":1.0})", R"({"model":"m","attachments":)" + list + R"(,"n":1.0})"},
      {R"({"b":1,"a":{"x":"\u00e9"}})", R"({"b":1,"a":{"x":"é"},"attachments":)" + list + "}"},
      {R"({"attachments":"x"})", R"({"attachments":)" + list + "}"},
      // The message keeps attachments it already lists, and metadata that is no object.
      {R"({"attachments":[{"name":"old"}]})", R"({"attachments":[{"name":"old"}]})"},
      {"[1, 2]", "[1, 2]"},
      {"not json", "not json"},
  };
  for (const auto& c : cases) {
    set_metadata("u1", c.before);
    // Without this the flag from the previous case would make the migration a no-op.
    back_to_version_11();
    EXPECT_EQ(metadata_after_migration("u1"), c.after) << c.before;
  }
}

TEST_F(AttachmentManifestTest, ManifestsThatCannotBeUsedAreSkipped) {
  // An entry followed by more values than a document may hold: refused
  // while it is read, not built whole.
  std::string dense = R"({"entries":[{"messageId":"u1","name":"x"})";
  // The zeros alone number kMaxValues, so together with the first entry and its containers the
  // document is over the limit.
  for (std::size_t i = 0; i < json::kMaxValues; ++i) dense += ",0";
  dense += "]}";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {{"{ not json", "key must be a string"}, {dense, "value limit exceeded"}};
  for (const auto& c : cases) {
    // The second project holds a good manifest, to show that a failure in the first does not stop
    // the migration.
    manifest("p2", R"({"entries":[{"messageId":"other","name":"x"}]})");
    manifest("p1", c.text);
    // Empties what the previous case filled in. A message that already lists attachments is left
    // alone, so the check below would otherwise pass without any copying.
    set_metadata("other", "{}");
    back_to_version_11();
    const auto lines = migrate_logged();

    // The dense document starts with a valid entry for u1, so untouched metadata means that
    // nothing from a refused manifest is used.
    EXPECT_EQ(metadata("u1"), "{}");
    EXPECT_EQ(metadata("other"), R"({"attachments":[{"name":"x"}]})") << "the next project still migrates";
    // The one line is for p1, and the project that worked logs nothing.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("解析项目附件 manifest 失败 projectId=p1 path=" +
                            (dir.path() / "p1" / kAttachmentManifestPath).string() + " error=" + c.error),
              std::string::npos)
        << lines[0];
  }
}

TEST_F(AttachmentManifestTest, ShapesWithoutEntriesAreSkippedSilently) {
  // All four are valid JSON but have no "entries" array: the wrong top-level type, an object in
  // its place, no such key, and null.
  for (const char* text : {"[]", R"({"entries": {}})", R"({"items": []})", "null"}) {
    manifest("p1", text);
    back_to_version_11();
    EXPECT_EQ(metadata_after_migration("u1"), "{}") << text;
  }
}

TEST_F(AttachmentManifestTest, AnUnreadableOrOutsideManifestIsLoggedAndSkipped) {
  // Each is met in the project where the manifest should be; what lies
  // outside names a message of that project, so taking it would show.
  const auto outside = dir.path() / "outside";
  // There are two copies outside because there are two ways in: a link in place of the manifest
  // file, and a link in place of its uploads folder.
  std::filesystem::create_directories(outside / "uploads");
  const std::string stolen = R"({"entries":[{"messageId":"u1","name":"outside-secret.txt"}]})";
  std::ofstream(outside / "attachment_manifest.json") << stolen;
  std::ofstream(outside / "uploads/attachment_manifest.json") << stolen;
  // The manifest path is relative to the project folder, and each case below puts something else
  // at this spot.
  const auto file = dir.path() / "p1" / kAttachmentManifestPath;
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a folder", [&] { std::filesystem::create_directories(file); }},
      // A FIFO nobody writes to: a blocking open would never return.
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      // Endless: a read without a limit would never end.
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); }},
      {"a link to an outside file",
       [&] { std::filesystem::create_symlink(outside / "attachment_manifest.json", file); }},
      {"its folder a link outside",
       [&] { std::filesystem::create_directory_symlink(outside / "uploads", file.parent_path()); }},
      {"larger than a project document",
       [&] {
         // The file is written as one byte and then extended, which gives a size one byte over the
         // limit without writing the whole content.
         std::ofstream(file) << "{";
         std::filesystem::resize_file(file, base::kProjectDocumentLimit + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case made. If the uploads folder is itself a link, remove_all
    // deletes the link and not the folder it points to.
    std::filesystem::remove_all(file.parent_path());
    std::filesystem::create_directories(file.parent_path().parent_path());
    // The case that links the folder needs its place free, because creating a link over an
    // existing folder fails.
    if (!std::string_view(c.what).starts_with("its folder")) std::filesystem::create_directories(file.parent_path());
    c.make();
    manifest("p2", R"({"entries":[{"messageId":"other","name":"x"}]})");
    back_to_version_11();
    const auto lines = migrate_logged();
    EXPECT_EQ(metadata("u1"), "{}");
    EXPECT_EQ(metadata("other"), R"({"attachments":[{"name":"x"}]})") << "the next project still migrates";
    ASSERT_EQ(lines.size(), 1u);
    // The text says that reading failed, which sets it apart from the parse failure logged for bad
    // JSON. The reason after "error=" differs from case to case, so the match stops there.
    EXPECT_NE(lines[0].find("读取项目附件 manifest 失败 projectId=p1 path=" + file.string() + " error="),
              std::string::npos)
        << lines[0];
  }
}

TEST_F(AttachmentManifestTest, FilesFromVersion12OnAreNotScanned) {
  manifest("p1", R"({"entries":[{"messageId":"u1","name":"late.png"}]})");
  auto conn = testing::raw_connection(db_file);
  // Adds by hand the column that the migration would have added and marks the file as version 12,
  // so the copying step is no longer due although a usable manifest is in place.
  exec(conn, "ALTER TABLE messages ADD COLUMN metadata_json TEXT NOT NULL DEFAULT '{}'; PRAGMA user_version = 12");
  migrate();
  EXPECT_EQ(metadata("u1"), "{}");
}

TEST(AttachmentFieldsTest, PathsAndTextFieldsAreReadLeniently) {
  struct Case {
    const char* json;
    std::optional<std::string> path;
  };
  // A plain string is itself the path, trimmed. In an object, a blank or non-string value gives
  // way to the next key: a path of 3 is passed over for filePath, which in turn comes before url.
  // A name alone is not a path.
  const Case cases[] = {
      {R"("  shot.png  ")", "shot.png"},
      {R"(" ")", std::nullopt},
      {R"({"path": " ", "localPath": " /tmp/a.png "})", "/tmp/a.png"},
      {R"({"path": 3, "filePath": "f", "url": "u"})", "f"},
      {R"({"url": "https://x/y"})", "https://x/y"},
      {R"({"name": "only a name"})", std::nullopt},
      {"42", std::nullopt},
      {R"(["a.png"])", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(attachment_path_value(Json::parse(c.json)), c.path) << c.json;
  }
  // An array that contains the text "name" is not an object with that key.
  EXPECT_EQ(first_text_field(Json::parse(R"(["name"])"), {"name"}), std::nullopt);
  // The order of the keys asked for decides, not their order in the document: "a" is asked for
  // first, so the answer is "y" although "b" is written first.
  EXPECT_EQ(first_text_field(Json::parse(R"({"b": "x", "a": "y"})"), {"a", "b"}), "y");
}

}  // namespace
}  // namespace mirevak::store

// Listing the images recorded in message metadata: where artifacts are
// found, the image test, labels, numbering, de-duplication and the bounds of
// the scan.

#include "store/drawing_artifacts.h"

#include <gtest/gtest.h>

#include "message_test_support.h"

namespace mirevak::store {
namespace {

using testing::must;

// Stores messages with chosen metadata and checks which image records the listing derives from
// them. Tests insert rows through the base fixture's helpers or add_plain_messages, then call
// list, which unwraps the result and fails on an error. The default limit of 100 exceeds what the
// small tests store, so only the limit test sees results cut off.
class DrawingArtifactsTest : public testing::MessageDatabaseTest {
 protected:
  std::vector<DrawingArtifactRecord> list(std::uint32_t limit = 100) {
    return must(list_drawing_artifacts(database(), limit));
  }
  // `count` messages "n0000".., newest last; only `image_at` names an image.
  void add_plain_messages(int count, int image_at = -1) {
    // One transaction covers up to 5001 inserts, which would otherwise commit one by one. It must
    // be committed before the listing runs, as other connections don't see uncommitted rows.
    auto connection = connect();
    testing::exec(connection, "BEGIN");
    for (int i = 0; i < count; ++i) {
      // Four digits keep ids in numeric order as text, up to the n5000 that the largest case
      // needs, in step with the rising time stamps.
      must(connection.execute(
          "INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
          " VALUES (?1, 'c1', 'assistant', 'x', ?2, ?3)",
          fmt::format("n{:04}", i), i == image_at ? R"({"path":"found.png"})" : "{}", testing::stamp(i)));
    }
    testing::exec(connection, "COMMIT");
  }
};

TEST_F(DrawingArtifactsTest, FindsImagesWhereverTheMetadataNamesThem) {
  struct Case {
    std::string name;
    std::string metadata;
    // "path|label|kind" of each record; kind "-" for none.
    std::vector<std::string> records;
  };
  // Either a matching kind or an image extension is enough: p.webp passes despite its kind
  // "video", while clip.mp4 fails both tests. The path is trimmed but keeps its query or fragment;
  // only the derived label loses it, so "out/a.PNG?v=2" is labelled "a.PNG". An explicit label or
  // name wins over the derived one, and "dir/", whose last segment is empty, falls back to the
  // whole path.
  const Case cases[] = {
      {"orchestrator artifacts",
       R"({"orchestratorEventPayload":{"artifacts":[{"path":"out/a.png"},{"localPath":"b.jpg","label":"B"}]}})",
       {"out/a.png|a.png|-", "b.jpg|B|-"}},
      {"query and case in extension", R"({"artifacts":[{"path":" out/a.PNG?v=2 "}]})", {"out/a.PNG?v=2|a.PNG|-"}},
      {"kind decides, case kept", R"({"artifact":{"url":"https://h/x","type":"Image"}})", {"https://h/x|x|Image"}},
      {"kind that does not match, extension does",
       R"({"artifact":{"path":"p.webp","kind":"video"}})",
       {"p.webp|p.webp|video"}},
      {"video is no image", R"({"artifacts":[{"path":"clip.mp4","kind":"video"}]})", {}},
      {"chinese kind", R"({"artifact":{"filePath":"x.bin","kind":"绘画作品"}})", {"x.bin|x.bin|绘画作品"}},
      {"metadata is a path text", R"("  shots/s1.jpg ")", {"shots/s1.jpg|s1.jpg|-"}},
      {"root object with a path", R"({"path":"r.gif","name":"Root"})", {"r.gif|Root|-"}},
      {"fragment cut from label", R"({"artifact":"pic.avif#frag"})", {"pic.avif#frag|pic.avif|-"}},
      {"backslashes split the label", R"({"artifact":"C:\\img\\p.heic"})", {R"(C:\img\p.heic|p.heic|-)"}},
      {"path ending in a slash", R"({"artifact":{"path":"dir/","kind":"photo"}})", {"dir/|dir/|photo"}},
      {"order: artifacts, userArtifacts, artifact, root",
       R"({"path":"4.png","artifact":"3.png","userArtifacts":["2.png"],"artifacts":["1.png"]})",
       {"1.png|1.png|-", "2.png|2.png|-", "3.png|3.png|-", "4.png|4.png|-"}},
      {"not json", "{oops", {}},
      {"no path", R"({"artifacts":[{"kind":"image"},null,5,"   "]})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the table lets each case reuse the id m1 and keeps earlier images out of its
    // result.
    sql("DELETE FROM messages");
    add_message("m1", "c1", testing::stamp(1), c.metadata);
    std::vector<std::string> got;
    for (const auto& r : list()) got.push_back(r.path + "|" + r.label + "|" + r.kind.value_or("-"));
    EXPECT_EQ(got, c.records);
  }
}

TEST_F(DrawingArtifactsTest, RecordCarriesProjectConversationSummaryAndNumbering) {
  add_message("m1", "c1", "2024-02-02T00:00:00+00:00",
              R"({"orchestratorEventPayload":{"message":"  Done  ","artifacts":["a.png","notes.txt","b.png"]}})");
  auto records = list();
  ASSERT_EQ(records.size(), 2u);
  // The number in the id counts accepted images, not array positions: notes.txt is dropped without
  // using one up, so b.png, third in the array, is m1:1. The summary is the payload's message,
  // trimmed.
  EXPECT_EQ(records::to_compact(records[1]),
            R"({"id":"m1:1","projectId":"p1","projectName":"Project p1","projectPath":"/work/p1","projectType":null,)"
            R"("conversationId":"c1","conversationTitle":"Title","path":"b.png","label":"b.png","kind":null,)"
            R"("summary":"Done","createdAt":"2024-02-02T00:00:00+00:00"})");
  EXPECT_EQ(records[0].id, "m1:0");
}

TEST_F(DrawingArtifactsTest, APathIsListedOncePerConversationFromTheNewerMessage) {
  add_conversation("c2", "p2");
  sql("UPDATE projects SET project_type = 'redraw' WHERE id = 'p2'");
  add_message("old", "c1", testing::stamp(1), R"({"artifacts":["same.png","x.png"]})");
  add_message("new", "c1", testing::stamp(2), R"({"artifacts":["same.png","same.png","y.png"]})");
  add_message("elsewhere", "c2", testing::stamp(3), R"({"artifacts":["same.png"]})");
  std::vector<std::string> got;
  for (const auto& r : list()) got.push_back(r.id + " " + r.path + " " + r.projectType.value_or("-"));
  // Newest message first, and in array order within a message. The second same.png in "new" is
  // dropped but still uses up number 1, so y.png is new:2. The copy in "old" loses to the newer
  // message, leaving x.png with its own number 1. The copy in c2 stays, because de-duplication is
  // per conversation.
  EXPECT_EQ(got, (std::vector<std::string>{"elsewhere:0 same.png redraw", "new:0 same.png -", "new:2 y.png -",
                                           "old:1 x.png -"}));
}

TEST_F(DrawingArtifactsTest, LimitBoundsTheResultAndTheScannedRows) {
  // The only image sits just inside or just outside the scanned window.
  struct Case {
    std::uint32_t limit;
    int messages;
    int image_at;  // counted from the oldest
    bool found;
  };
  // The newest rows are scanned: 200 at limit 0, 400 at limit 20 and 5000 at limit 1000. The image
  // is in the oldest message, so with 400 messages it is the last row scanned at limit 20, and a
  // 401st message pushes it out.
  const Case cases[] = {
      {0, 200, 0, true},   {0, 201, 0, false},    {20, 400, 0, true},
      {20, 401, 0, false}, {1000, 5000, 0, true}, {1000, 5001, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("limit {} of {}", c.limit, c.messages));
    sql("DELETE FROM messages");
    add_plain_messages(c.messages, c.image_at);
    EXPECT_EQ(list(c.limit).size(), c.found ? 1u : 0u);
  }

  sql("DELETE FROM messages");
  add_message("many", "c1", testing::stamp(1), R"({"artifacts":["1.png","2.png","3.png"]})");
  // A limit of zero acts as one. The limit counts images rather than messages, so it can cut
  // within a single message, as 2 does here.
  EXPECT_EQ(list(0).size(), 1u);
  EXPECT_EQ(list(2).size(), 2u);
  EXPECT_EQ(must(project_list_drawing_artifacts(database(), std::nullopt)).size(), 3u);
}

TEST_F(DrawingArtifactsTest, MessagesOfConversationsWithoutAProjectRowAreLeftOut) {
  // Foreign keys off, as a file from an older version may hold such rows.
  auto raw = testing::raw_connection(database().path());
  // The metadata is a JSON string naming an image, which would be listed on its own merits; only
  // the missing project row keeps it out.
  testing::exec(raw,
                "INSERT INTO conversations (id, project_id, title, created_at, updated_at)"
                " VALUES ('orphan', 'gone', 'T', 't', 't');"
                "INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
                " VALUES ('m', 'orphan', 'assistant', 'x', '\"a.png\"', 't')");
  EXPECT_TRUE(list().empty());
}

}  // namespace
}  // namespace mirevak::store

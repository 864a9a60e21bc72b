// Chat-composer drafts: keys, saving, clearing and reading back.

#include "store/drafts.h"

#include <gtest/gtest.h>

#include "records/record.h"
#include "store/projects.h"
#include "store_test_support.h"

namespace mirevak::store {
namespace {

using testing::error_text;
using testing::must;

// Exercises saving, clearing and reading of composer drafts against a real database file in a
// temporary folder. Tests write through save_draft, read back through get_draft, and count table
// rows to tell an overwrite from a second row. The members initialise in declaration order, which
// matters: the folder must exist before the database opens in it, and the database before the two
// projects are inserted.
class DraftsTest : public ::testing::Test {
 protected:
  std::int64_t rows() {
    auto conn = must(open_connection(database));
    return std::stoll(testing::single_text(conn, "SELECT count(*) FROM conversation_drafts"));
  }

  testing::TempDir dir;
  Database database = must(Database::open_at(dir.path() / "mirevakvorn.sqlite"));
  ProjectRecord project = must(insert_project(database, "P", "/w/p", false, std::nullopt, std::nullopt));
  ProjectRecord other = must(insert_project(database, "Q", "/w/q", false, std::nullopt, std::nullopt));
};

TEST(DraftKeyTest, BlankOrAbsentIdsNameTheNewChat) {
  struct Case {
    std::optional<std::string> id;
    std::string key;
  };
  for (const auto& c : std::vector<Case>{
           {std::nullopt, "__new_chat__"}, {"", "__new_chat__"}, {" \u3000", "__new_chat__"}, {" conv-1 ", "conv-1"}}) {
    EXPECT_EQ(draft_conversation_key(c.id), c.key);
  }
}

TEST_F(DraftsTest, NewChatDraftIsWrittenWithANullConversation) {
  // The project id is stored trimmed, while a blank conversation id counts as absent and comes
  // back as null, not as the internal "__new_chat__" key.
  auto saved = must(save_draft(database, " " + project.id + " ", std::string("  "), "hello"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->projectId, project.id);
  EXPECT_EQ(saved->conversationId, std::nullopt);
  EXPECT_EQ(records::to_compact(*saved), R"({"projectId":")" + project.id +
                                             R"(","conversationId":null,"content":"hello","updatedAt":")" +
                                             saved->updatedAt + R"("})");
  EXPECT_EQ(must(get_draft(database, project.id, std::nullopt)), saved);
}

TEST_F(DraftsTest, SavingOverwritesKeepsSpacesAndSeparatesProjects) {
  auto first = must(save_draft(database, project.id, std::string(" conv-1 "), "one"));
  auto second = must(save_draft(database, project.id, std::string("conv-1"), "  two \n"));
  EXPECT_EQ(second->content, "  two \n");
  EXPECT_EQ(second->conversationId, "conv-1");
  // The stamps are compared as text, so they must sort in time order, and two saves in quick
  // succession may not share one.
  EXPECT_GT(second->updatedAt, first->updatedAt);
  must(save_draft(database, other.id, std::string("conv-1"), "other project"));
  // Three saves leave two rows: the first two agree on project and trimmed conversation id, the
  // third differs by project.
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(must(get_draft(database, project.id, std::string("conv-1")))->content, "  two \n");
  EXPECT_EQ(must(get_draft(database, other.id, std::string(" conv-1")))->content, "other project");
  EXPECT_EQ(must(get_draft(database, project.id, std::string("conv-2"))), std::nullopt);
}

TEST_F(DraftsTest, BlankContentClearsTheDraft) {
  must(save_draft(database, project.id, std::string("c"), "text"));
  EXPECT_EQ(must(save_draft(database, project.id, std::string("c"), " \t\u3000")), std::nullopt);
  EXPECT_EQ(rows(), 0);
  // Clearing a draft that is already gone succeeds too, so callers need not check first.
  EXPECT_EQ(must(save_draft(database, project.id, std::string("c"), "")), std::nullopt);
  // Clearing needs no project; storing does.
  EXPECT_EQ(must(save_draft(database, "no-such-project", std::nullopt, " ")), std::nullopt);
  auto stored = save_draft(database, "no-such-project", std::nullopt, "x");
  EXPECT_TRUE(error_text(stored).starts_with("SQLite 错误: ")) << error_text(stored);
}

// A blank conversation id falls back to the new chat; a blank project id has no fallback, for
// reads or writes.
TEST_F(DraftsTest, BlankProjectIdIsRefused) {
  EXPECT_EQ(error_text(get_draft(database, " ", std::nullopt)), "无效输入: 项目 ID 不能为空");
  EXPECT_EQ(error_text(save_draft(database, "", std::nullopt, "x")), "无效输入: 项目 ID 不能为空");
}

}  // namespace
}  // namespace mirevak::store

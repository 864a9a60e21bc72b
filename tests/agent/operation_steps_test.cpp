// Steps that other subsystems' operations run.
#include <gtest/gtest.h>

#include "agent/operation_steps.h"
#include "base/text.h"

namespace mirevak::agent {
namespace {

TEST(OperationSteps, NamesTitlesAndInitials) {
  EXPECT_EQ(sanitize_project_name_chars("A.b c/d_e"), "A-b c-d_e");
  EXPECT_EQ(sanitize_project_name_chars("短剧项目"), "短剧项目");
  // The full-width colon, the tab and the emoji become one dash apiece, although they differ in
  // length as UTF-8; the Chinese letters above are kept.
  EXPECT_EQ(sanitize_project_name_chars("a：b\tc😀"), "a-b-c-");
  EXPECT_EQ(base::char_count(sanitize_project_name_chars("x！y")), 3u);
  EXPECT_EQ(join_dash_parts("my-new--project"), "My New Project");
  EXPECT_EQ(join_dash_parts("ABC-def"), "ABC Def");
  // Empty parts around the dashes are dropped, and the capital of ß is the two letters SS.
  EXPECT_EQ(join_dash_parts("-ßig-"), "SSig");
  EXPECT_EQ(word_initials("drama gen tools", 2), "DG");
  EXPECT_EQ(word_initials("x_y", 2), "XY");
  EXPECT_EQ(word_initials("2nd-cut", 2), "2C");
  EXPECT_EQ(word_initials("短剧 生成", 2), "短生");
  EXPECT_EQ(word_initials(" - -", 2), "");
}

TEST(OperationSteps, CollectionsAndTexts) {
  // Duplicates collapse but spaces are not trimmed, so " a" and "a" stay two ids.
  EXPECT_EQ(job_id_set({" a", "a", "a"}).size(), 2u);
  EXPECT_EQ(content_item_texts(Json::array({"a", 2, Json{{"k", true}}})),
            (std::vector<std::string>{"a", "2", R"({"k":true})"}));
}

TEST(OperationSteps, JsonEditors) {
  Json object = Json::parse(R"({"a":1,"b":{"x":[1,2]},"workflow":"text"})");
  // The editors return whether the object changed; setting an equal value gives false.
  EXPECT_FALSE(json_set_member(object, "b", Json::parse(R"({"x":[1,2]})")));
  EXPECT_TRUE(json_set_member(object, "a", Json(1.0)));  // a float is not the integer 1
  EXPECT_TRUE(json_set_string_member(object, "c", "new"));
  // The workflow member holds the string "text" here, and is replaced by an object so that it can
  // take the key. It keeps its place in the order, while the new member c goes to the end.
  EXPECT_TRUE(json_set_workflow_member(object, "skillPath", "redraw/SKILL.md"));
  EXPECT_EQ(json::dump_compact(object),
            R"({"a":1.0,"b":{"x":[1,2]},"workflow":{"skillPath":"redraw/SKILL.md"},"c":"new"})");
  EXPECT_FALSE(json_set_workflow_member(object, "skillPath", "redraw/SKILL.md"));
}

}  // namespace
}  // namespace mirevak::agent

/*
 * Checks the JSON description that WireSchema builds for C++ types. Asking for a type returns its
 * description, and records met on the way are added to the schema object under their names. The
 * tests therefore ask for types first and look at the records and conflicts afterwards. Three
 * small records exist to exercise the field options, recursion and a shared name.
 */
#include "records/wire_schema.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mirevak::records {

namespace {

struct Leaf {
  std::string id;
  std::optional<std::string> note;
  std::string secret;
  std::string shown;
};
// Contains itself through children, so describing it has to stop at a reference by name instead of
// going down without end.
struct Tree {
  std::string name;
  std::vector<Tree> children;
  std::optional<Leaf> leaf;
  std::map<std::string, std::int64_t> counts;
  std::vector<std::string> tags;
  double weight = 0;
  Json extra;
};
// Another type that carries Leaf's name.
struct OtherLeaf {
  std::uint8_t level = 0;
};

// The outcome depends on the value at hand, so the field that uses this condition is described as
// written "sometimes".
bool no_tags(const std::vector<std::string>& tags) { return tags.empty(); }

}  // namespace

// The specializations stand outside the unnamed namespace because a template must be specialized
// in a namespace that encloses it. They also have to come before the tests, which are their first
// use.
template <>
struct RecordInfo<Leaf> {
  static constexpr std::string_view name = "Leaf";
  // Each option leaves its own mark in the description: with_alias gives alternatives,
  // omit_when_empty gives written "notNull", not_written gives written "never", and not_read gives
  // read false.
  static constexpr auto fields = std::tuple{
      required("id", &Leaf::id).with_alias("leaf_id"),
      optional("note", &Leaf::note).omit_when_empty(),
      defaulted("secret", &Leaf::secret).not_written(),
      defaulted("shown", &Leaf::shown).not_read(),
  };
};
template <>
struct RecordInfo<Tree> {
  static constexpr std::string_view name = "Tree";
  // The described fields are listed in this order.
  static constexpr auto fields = std::tuple{
      required("name", &Tree::name),
      defaulted("children", &Tree::children),
      optional("leaf", &Tree::leaf),
      defaulted("counts", &Tree::counts),
      defaulted("tags", &Tree::tags).skip_when(no_tags),
      required("weight", &Tree::weight),
      defaulted("extra", &Tree::extra),
  };
};
template <>
struct RecordInfo<OtherLeaf> {
  // Repeats the name of the first record on purpose, with a different field list.
  static constexpr std::string_view name = "Leaf";
  static constexpr auto fields = std::tuple{required("level", &OtherLeaf::level)};
};

namespace {

TEST(WireSchema, NamesScalarsAndContainersAsTheirReadersDo) {
  WireSchema schema;
  EXPECT_EQ(schema.type<std::string>(), "string");
  EXPECT_EQ(schema.type<bool>(), "boolean");
  EXPECT_EQ(schema.type<std::uint8_t>(), "u8");
  EXPECT_EQ(schema.type<std::int64_t>(), "i64");
  EXPECT_EQ(schema.type<std::uint64_t>(), "u64");
  EXPECT_EQ(schema.type<double>(), "f64");
  EXPECT_EQ(schema.type<Json>(), "json");
  EXPECT_EQ(schema.type<void>(), "null");
  using Nested = std::optional<std::vector<std::map<std::string, std::uint32_t>>>;
  // Containers wrap the description of what they hold, from the outside in. A map states just its
  // value type.
  EXPECT_EQ(schema.type<Nested>(), Json::parse(R"({"optional": {"list": {"map": "u32"}}})"));
  EXPECT_TRUE(schema.records().empty());
}

// Each record met is described once from its field list, nested and
// recursive ones included; a reference names it.
TEST(WireSchema, DescribesRecordsFromTheirFieldLists) {
  WireSchema schema;
  EXPECT_EQ(schema.type<std::vector<Tree>>(), Json::parse(R"({"list": {"record": "Tree"}})"));
  // One request makes two entries: Tree, once although it refers to itself, and Leaf, which is
  // reached through it.
  ASSERT_EQ(schema.records().size(), 2u);
  EXPECT_EQ(schema.records().at("Tree"), Json::parse(R"({"fields": [
      {"key": "name", "type": "string", "presence": "required"},
      {"key": "children", "type": {"list": {"record": "Tree"}}, "presence": "defaulted"},
      {"key": "leaf", "type": {"optional": {"record": "Leaf"}}, "presence": "optional"},
      {"key": "counts", "type": {"map": "i64"}, "presence": "defaulted"},
      {"key": "tags", "type": {"list": "string"}, "presence": "defaulted", "written": "sometimes"},
      {"key": "weight", "type": "f64", "presence": "required"},
      {"key": "extra", "type": "json", "presence": "defaulted"}]})"));
  EXPECT_EQ(schema.records().at("Leaf"), Json::parse(R"({"fields": [
      {"key": "id", "type": "string", "presence": "required", "alternatives": ["leaf_id"]},
      {"key": "note", "type": {"optional": "string"}, "presence": "optional", "written": "notNull"},
      {"key": "secret", "type": "string", "presence": "defaulted", "written": "never"},
      {"key": "shown", "type": "string", "presence": "defaulted", "read": false}]})"));
  EXPECT_TRUE(schema.conflicts().empty());
}

TEST(WireSchema, NotesTwoRecordTypesThatCarryOneName) {
  WireSchema schema;
  // The results are not needed, since the calls are made for what they register. Asking twice for
  // the same type is not a conflict.
  schema.type<Leaf>();
  schema.type<Leaf>();
  EXPECT_TRUE(schema.conflicts().empty());
  schema.type<OtherLeaf>();
  EXPECT_EQ(schema.conflicts(), std::vector<std::string>{"Leaf"});
  // The first description stays after the clash: Leaf has four fields, OtherLeaf has one.
  EXPECT_EQ(schema.records().at("Leaf").at("fields").size(), 4u);
}

}  // namespace
}  // namespace mirevak::records

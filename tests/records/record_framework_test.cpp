/*
 * Exercises the record framework with small sample records. Each RecordInfo specialization gives a
 * type's name and a tuple of field descriptions, which the readers and writers follow in order;
 * the tests then drive from_text, from_value, read_arg, to_compact and to_json over them. Reading
 * tests compare values or exact error texts, and writing tests compare exact bytes. The samples
 * sit outside the unnamed namespace because a specialization must be declared in the template's
 * own namespace or one enclosing it.
 */
#include <gtest/gtest.h>

#include "read_helpers.h"
#include "records/args.h"
#include "records/record.h"

namespace mirevak::records {

struct Project {
  std::string id, name, path;
};
// The field kinds differ on purpose: two defaulted members, then a required and an optional one,
// so that short arrays show which places may be left out. The tests fill it by position, so member
// order matters.
struct Model {
  std::string id;
  bool enabled = true;
  std::string provider;
  std::optional<std::string> display;
};
// Has no required member, so both `{}` and `[]` are enough to build one.
struct Composer {
  std::optional<std::string> project;
  std::string mode;
  std::vector<Project> recent;
};
struct Rule {
  std::string id;
  std::vector<std::string> promptsStart;
  std::map<std::string, std::int64_t> counts;
};

template <>
struct RecordInfo<Project> {
  static constexpr std::string_view name = "Project";
  static constexpr auto fields =
      std::tuple{required("id", &Project::id), required("name", &Project::name), required("path", &Project::path)};
};
// A defaulted field without a function falls back to an empty value; `enabled` needs one, since
// its default is true. The unary plus turns the lambda into a plain function pointer.
template <>
struct RecordInfo<Model> {
  static constexpr std::string_view name = "Model";
  static constexpr auto fields =
      std::tuple{defaulted("id", &Model::id),
                 defaulted(
                     "enabled", &Model::enabled, +[] { return true; }),
                 required("provider", &Model::provider), optional("displayName", &Model::display)};
};
// `project` is an optional string described as defaulted, not optional, so a short array may leave
// it out; omit_when_empty keeps it from being written as null.
template <>
struct RecordInfo<Composer> {
  static constexpr std::string_view name = "Composer";
  static constexpr auto fields = std::tuple{defaulted("project", &Composer::project).omit_when_empty(),
                                            defaulted(
                                                "mode", &Composer::mode, +[] { return std::string("ask"); }),
                                            defaulted("recent", &Composer::recent)};
};
// The alias is accepted on reading only; `promptsStart` is the name used for writing and in
// errors.
template <>
struct RecordInfo<Rule> {
  static constexpr std::string_view name = "Rule";
  static constexpr auto fields =
      std::tuple{required("id", &Rule::id), defaulted("promptsStart", &Rule::promptsStart).with_alias("prompts_start"),
                 defaulted("counts", &Rule::counts)};
};

// Combines the value kinds and writing options in one record to compare the two ways of writing.
// The tests never read it, and they fill it by position.
struct Mixed {
  std::string text;
  std::int64_t low = 0;
  std::uint64_t high = 0;
  double ratio = 0;
  std::optional<std::string> absent;
  std::optional<std::string> kept;
  std::string hidden;
  std::string custom;
  Json raw;
  std::vector<Composer> nested;
  std::map<std::string, std::int64_t> counts;
};
// `absent` and `kept` have the same description and differ only in the value the test gives them.
// `hidden` is left out when its string is empty, while `custom` has null for the first codec
// function and a second that wraps the string as {"v": ...}.
template <>
struct RecordInfo<Mixed> {
  static constexpr std::string_view name = "Mixed";
  static constexpr auto fields = std::tuple{
      required("text", &Mixed::text),
      required("low", &Mixed::low),
      required("high", &Mixed::high),
      required("ratio", &Mixed::ratio),
      optional("absent", &Mixed::absent).omit_when_empty(),
      optional("kept", &Mixed::kept).omit_when_empty(),
      required("hidden", &Mixed::hidden).skip_when(+[](const std::string& v) { return v.empty(); }),
      required("custom", &Mixed::custom)
          .with_codec(
              nullptr,
              +[](const std::string& v) {
                return Json{{"v", v}};
              }),
      required("raw", &Mixed::raw),
      required("nested", &Mixed::nested),
      required("counts", &Mixed::counts),
  };
};

// A record that carries a Project whole, with the project's members under
// keys of its own between its other members.
struct Placed {
  std::string slot;
  Project project;
  bool pinned = false;
};
// Two member pointers lead through `project` to one of its members, so each gets a key beside
// `slot` and `pinned` with no nested object. Project's own RecordInfo is not used, and its `name`
// has no key here.
template <>
struct RecordInfo<Placed> {
  static constexpr std::string_view name = "Placed";
  static constexpr auto fields = std::tuple{
      required("slot", &Placed::slot),
      required("projectId", &Placed::project, &Project::id),
      required("path", &Placed::project, &Project::path),
      required("pinned", &Placed::pinned),
  };
};

namespace {

using record_test::text_error;
using record_test::value_error;

TEST(RecordRead, ObjectFormRules) {
  struct Case {
    std::string text, expected;
  };
  // The unknown key `x` may appear twice, but a second `id` is an error at its closing quote,
  // column 36. Names are case-sensitive, so `Id` leaves `id` missing, which is noticed at the
  // closing brace. Arrays must have exactly three elements: two are too short, and a fourth is
  // trailing text.
  const Case cases[] = {
      {R"({"id":"1","x":{"deep":[1,{"a":2}]},"name":"n","path":"p","x":3})", "ok"},
      {R"({"id":"1","name":"n","path":"p","id":"2"})", "duplicate field `id` at line 1 column 36"},
      {R"({"path":"p"})", "missing field `id` at line 1 column 12"},
      {R"({"Id":"1","name":"n","path":"p"})", "missing field `id` at line 1 column 32"},
      {R"({"id":5,"name":"n","path":"p"})", "invalid type: integer `5`, expected a string at line 1 column 7"},
      {R"("p")", "invalid type: string \"p\", expected struct Project at line 1 column 1"},
      {R"(["1","n"])", "invalid length 2, expected struct Project with 3 elements at line 1 column 9"},
      {R"(["1","n","p","q"])", "trailing characters at line 1 column 14"},
      {R"(["1","n","p"])", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<Project>(c.text), c.expected) << c.text;
  // Unknown values are skipped whatever their depth.
  std::string deep = R"({"id":"1","name":"n","path":"p","x":)" + std::string(200, '[') + std::string(200, ']') + "}";
  // The unknown value is 200 arrays deep, so skipping it must not run into a nesting limit below
  // that.
  EXPECT_EQ(text_error<Project>(deep), "ok");
  EXPECT_EQ(value_error<Project>(R"(["1","n","p","q"])"), "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(value_error<Project>(R"({"path":"p"})"), "missing field `id`");
}

TEST(RecordRead, PresenceKinds) {
  // Three absences in one text: `id` gets "", `enabled` gets true from its function, and the null
  // `displayName` gives an empty optional.
  auto m = from_text<Model>(R"({"provider":"x","displayName":null})").value();
  EXPECT_EQ(m.id, "");
  EXPECT_TRUE(m.enabled);
  EXPECT_FALSE(m.display);
  // A defaulted field whose type takes no null refuses null.
  EXPECT_EQ(text_error<Model>(R"({"provider":"x","id":null})"),
            "invalid type: null, expected a string at line 1 column 22");
  // Short array: the first missing field that is not defaulted is named by position.
  EXPECT_EQ(text_error<Model>("[]"), "invalid length 2, expected struct Model with 4 elements at line 1 column 2");
  // An optional element must be present in the array form, null allowed.
  EXPECT_EQ(text_error<Model>(R"(["a",false,"p"])"),
            "invalid length 3, expected struct Model with 4 elements at line 1 column 15");
  EXPECT_EQ(text_error<Model>(R"(["a",false,"p",null])"), "ok");
  // All-defaulted records take any shorter array.
  auto c = from_text<Composer>("[]").value();
  // The default comes from the function in RecordInfo. `project` is empty and left out, but an
  // empty `recent` is still written as [].
  EXPECT_EQ(c.mode, "ask");
  EXPECT_EQ(to_compact(c), R"({"mode":"ask","recent":[]})");
}

TEST(RecordRead, AliasesAndMaps) {
  // Keys of a map are data, so a repeat is allowed and the last value wins: `b` is 1, then 3. The
  // std::map then writes `a` before `b`, whatever order they were read in.
  auto r = from_text<Rule>(R"({"id":"a","prompts_start":["x"],"counts":{"b":1,"a":2,"b":3}})").value();
  EXPECT_EQ(r.promptsStart, std::vector<std::string>{"x"});
  EXPECT_EQ(r.counts.at("b"), 3);
  EXPECT_EQ(to_compact(r), R"({"id":"a","promptsStart":["x"],"counts":{"a":2,"b":3}})");
  // Both spellings fill the same field, so using both is a duplicate, reported under the main name
  // at the end of the alias key.
  EXPECT_EQ(text_error<Rule>(R"({"id":"a","promptsStart":[],"prompts_start":[]})"),
            "duplicate field `promptsStart` at line 1 column 43");
  EXPECT_EQ(text_error<Rule>(R"({"id":"a","counts":{"a":1.5}})"),
            "invalid type: floating point `1.5`, expected i64 at line 1 column 25");
}

TEST(RecordWrite, DeclarationOrderAndNulls) {
  // An empty optional is written as null here, because `display` lacks the omit_when_empty that
  // Composer's `project` has.
  Model m{"id1", false, "prov", std::nullopt};
  EXPECT_EQ(to_compact(m), R"({"id":"id1","enabled":false,"provider":"prov","displayName":null})");
  Composer c{"p1", "agent", {{"1", "n", "p"}}};
  EXPECT_EQ(to_compact(c), R"({"project":"p1","mode":"agent","recent":[{"id":"1","name":"n","path":"p"}]})");
}

TEST(RecordHeld, MembersOfAHeldRecordReadAndWriteAtTheHoldersLevel) {
  // The name "unwritten" has no key in Placed, so it must not turn up in either output.
  const Placed placed{"a", {"p1", "unwritten", "/w/p1"}, true};
  const std::string text = R"({"slot":"a","projectId":"p1","path":"/w/p1","pinned":true})";
  EXPECT_EQ(to_compact(placed), text);
  EXPECT_EQ(json::dump_compact(to_json(placed)), text);
  // The keys come in reverse order, with the two project members apart from each other; each still
  // reaches its place in the same held Project.
  auto read = from_text<Placed>(R"({"pinned":false,"path":"/q","projectId":"p2","slot":"b"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->project.id, "p2");
  EXPECT_EQ(read->project.path, "/q");
  EXPECT_EQ(read->slot, "b");
  EXPECT_EQ(text_error<Placed>(R"({"slot":"a","pinned":true,"path":"/q"})"),
            "missing field `projectId` at line 1 column 38");
}

// A record written straight to text gives the bytes its JSON value gives:
// texts with every kind of byte JSON escapes or that is not UTF-8, numbers
// at their limits, and fields written by their own writer or left out.
TEST(RecordWrite, TextIsTheValuesText) {
  // The NUL is appended as a character because a literal turned into a std::string would end at
  // it. The last two entries are broken UTF-8: the first two bytes of a three-byte character, then
  // an encoded surrogate and an overlong form of NUL.
  const std::string texts[] = {
      "",
      "plain",
      "quote \" backslash \\ slash /",
      std::string("\b\f\n\r\t \x01 \x1f \x7f and NUL:") + '\0' + "end",
      "中文 😀 é",
      "bad \xff byte",
      "cut \xe4\xb8",
      "surrogate \xed\xa0\x80 overlong \xc0\x80",
  };
  for (const auto& text : texts) {
    // The text is used as a plain value, inside the codec's object, in raw JSON, in nested records
    // and as a map key, so each of these paths has to escape it alike. With the empty text
    // `hidden` is skipped, but `kept` holds "" and is still written.
    Mixed m{text,
            INT64_MIN,
            UINT64_MAX,
            0.1,
            std::nullopt,
            text,
            text,
            text,
            Json{{"k", text}, {"n", 1.5}},
            {Composer{std::nullopt, text, {{text, "n", "p"}}}},
            {{text, -1}}};
    EXPECT_EQ(to_compact(m), json::dump_compact(to_json(m))) << text;
    // The vector repeats the check for a list of records, including the comma between two of them.
    EXPECT_EQ(to_compact(std::vector<Mixed>{m, m}), json::dump_compact(to_json(std::vector<Mixed>{m, m}))) << text;
  }
}

TEST(CommandArgs, MissingInvalidAndOptional) {
  // One argument object serves the whole test: `project` lacks `path`, `limit` is negative, and
  // `other` and `title` are not there.
  Json args = json::parse(R"({"project":{"id":"1","name":"n"},"limit":-1})").value();
  auto missing = read_arg<Project>(args, "other", "project_update");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(),
            "invalid args `other` for command `project_update`: command project_update missing required key other");
  auto bad = read_arg<Project>(args, "project", "project_update");
  EXPECT_EQ(bad.error().display(), "invalid args `project` for command `project_update`: missing field `path`");
  // read_arg also takes plain types; -1 is a good JSON integer but outside the range of u32.
  auto neg = read_arg<std::uint32_t>(args, "limit", "x");
  EXPECT_EQ(neg.error().display(), "invalid args `limit` for command `x`: invalid value: integer `-1`, expected u32");
  // A missing key is an error for a record but not for an optional, where the read succeeds and
  // holds an empty optional. Hence the two checks: first the read, then the value inside.
  auto absent = read_arg<std::optional<std::string>>(args, "title", "x");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
}

}  // namespace
}  // namespace mirevak::records

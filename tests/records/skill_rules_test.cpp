/*
 * Reads files of project skill rules, single rules and their prompts, and checks the records or
 * the exact error texts. A file wraps a list of rules, and each rule needs an id, a title and
 * skill paths. Prompts take one of two shapes, a plain list or an object with `start` and
 * `progress` lists, and the shape found is kept in the record. Any value fitting neither shape
 * gives one fixed message in place of the detailed reason.
 */
#include <gtest/gtest.h>

#include "read_helpers.h"
#include "records/skill_rules.h"

namespace mirevak::records {
namespace {

using record_test::read_ok;
using record_test::text_error;
using List = ProjectSkillPrompts::List;
using Structured = ProjectSkillPrompts::Structured;

// Holds no position, since text reading appends one and value reading does not.
constexpr std::string_view kNoMatch = "data did not match any variant of untagged enum ProjectSkillPrompts";

// Puts extra members behind the three required ones, so the argument must be empty or start with a
// comma.
ProjectSkillRule rule_with(std::string_view members) {
  return read_ok<ProjectSkillRule>(R"({"id":"t","title":"T","skillPaths":["a/SKILL.md"])" + std::string(members) + "}");
}

TEST(ProjectSkillRulesFile, FileForms) {
  EXPECT_TRUE(read_ok<ProjectSkillRulesFile>(R"({"projectTypes":[],"version":2})").projectTypes.empty());
  // The outer array is the file and its single value is the rule list. A rule with no skill paths
  // is still accepted, as long as the list itself is given.
  auto f = read_ok<ProjectSkillRulesFile>(R"([[{"id":"a","title":"A","skillPaths":[]}]])");
  ASSERT_EQ(f.projectTypes.size(), 1u);
  EXPECT_TRUE(f.projectTypes[0].skillPaths.empty());

  struct Case {
    std::string text, expected;
  };
  // The surplus value in `[[],[]]` starts at column 5, which is the column reported. The
  // unfinished second rule in the last case is reported at its own closing brace.
  const Case cases[] = {
      {"{}", "missing field `projectTypes` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct ProjectSkillRulesFile with 1 element at line 1 column 2"},
      {"[[],[]]", "trailing characters at line 1 column 5"},
      {R"({"projectTypes":null})", "invalid type: null, expected a sequence at line 1 column 17"},
      {R"({"projectTypes":[],"projectTypes":[]})", "duplicate field `projectTypes` at line 1 column 33"},
      {R"("rules")", "invalid type: string \"rules\", expected struct ProjectSkillRulesFile at line 1 column 1"},
      // One bad rule refuses the whole file.
      {R"({"projectTypes":[{"id":"a","title":"A","skillPaths":[]},{"id":"b","skillPaths":[]}]})",
       "missing field `title` at line 1 column 82"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<ProjectSkillRulesFile>(c.text), c.expected) << c.text;
  // The text after the byte-order mark is a valid file, so the mark alone causes the refusal.
  EXPECT_FALSE(from_text<ProjectSkillRulesFile>("\xEF\xBB\xBF{\"projectTypes\":[]}"));
}

TEST(ProjectSkillRule, MinimalRuleAndAliases) {
  auto r = rule_with("");
  // The values follow member order: id, title, description, initial, prompts, promptsStart,
  // promptsProgress, highlights, skillPaths.
  EXPECT_EQ(r, (ProjectSkillRule{"t", "T", {}, {}, {}, {}, {}, {}, {"a/SKILL.md"}}));

  // The snake_case spellings fill the same members as the camelCase ones, but a capital first
  // letter makes the key unknown.
  EXPECT_EQ(rule_with(R"(,"prompts_start":["s"],"prompts_progress":["p"])").promptsStart, List{"s"});
  EXPECT_EQ(rule_with(R"(,"prompts_progress":["p"])").promptsProgress, List{"p"});
  EXPECT_FALSE(rule_with(R"(,"PromptsStart":["s"])").promptsStart);
  EXPECT_FALSE(rule_with(R"(,"promptsStart":null)").promptsStart);
  EXPECT_EQ(rule_with(R"(,"highlights":["h1","h2"],"description":null,"initial":"T")").highlights, (List{"h1", "h2"}));

  struct Case {
    std::string text, expected;
  };
  // Both spellings count as one key, so using them together is a duplicate, reported under the
  // camelCase name whichever came first. Highlights may be left out but not null, unlike
  // description. The duplicate is found while reading, before the missing title could be noticed.
  const Case cases[] = {
      {R"({"id":"t","promptsStart":[],"prompts_start":[]})", "duplicate field `promptsStart` at line 1 column 43"},
      {R"({"id":"t","prompts_progress":[],"promptsProgress":[]})",
       "duplicate field `promptsProgress` at line 1 column 49"},
      {R"({"id":"t"})", "missing field `title` at line 1 column 10"},
      {R"({"id":"t","title":"T"})", "missing field `skillPaths` at line 1 column 22"},
      {R"({"id":1,"title":"T","skillPaths":[]})", "invalid type: integer `1`, expected a string at line 1 column 7"},
      {R"({"id":"t","title":"T","skillPaths":null})", "invalid type: null, expected a sequence at line 1 column 36"},
      {R"({"id":"t","title":"T","skillPaths":[],"highlights":null})",
       "invalid type: null, expected a sequence at line 1 column 52"},
      {R"({"id":"t","title":"T","skillPaths":["a",2]})",
       "invalid type: integer `2`, expected a string at line 1 column 41"},
      {"7", "invalid type: integer `7`, expected struct ProjectSkillRule at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<ProjectSkillRule>(c.text), c.expected) << c.text;
}

TEST(ProjectSkillRule, ArrayFormNeedsAllNineValues) {
  auto r = read_ok<ProjectSkillRule>(R"(["t","T",null,"I",["p"],null,["g"],[],["s"]])");
  EXPECT_EQ(r.initial, "I");
  EXPECT_EQ(r.prompts, ProjectSkillPrompts{List{"p"}});
  EXPECT_EQ(r.promptsProgress, List{"g"});
  EXPECT_EQ(r.skillPaths, List{"s"});

  // The prompt lists and highlights may be missing, so a short array names skillPaths.
  EXPECT_EQ(text_error<ProjectSkillRule>(R"(["t","T",null,null,null])"),
            "invalid length 8, expected struct ProjectSkillRule with 9 elements at line 1 column 24");
  // All eight values before skillPaths are present here, giving the same length as the five-value
  // array above, where places six to eight were passed over as missing.
  EXPECT_EQ(text_error<ProjectSkillRule>(R"(["t","T",null,null,null,null,null,[]])"),
            "invalid length 8, expected struct ProjectSkillRule with 9 elements at line 1 column 37");
  // Description may be missing from an object but not from an array, so reading stops at the third
  // place with length 2.
  EXPECT_EQ(text_error<ProjectSkillRule>(R"(["t","T"])"),
            "invalid length 2, expected struct ProjectSkillRule with 9 elements at line 1 column 9");
  EXPECT_EQ(text_error<ProjectSkillRule>(R"(["t","T",null,null,null,null,null,[],[],1])"),
            "trailing characters at line 1 column 41");
}

TEST(ProjectSkillPrompts, ListOrStructured) {
  struct Case {
    std::string prompts;
    std::optional<ProjectSkillPrompts> expected;
  };
  // `[]` and `{}` are both empty yet give different shapes, and neither equals the absent prompts
  // that null gives. Within an object, an empty `start` list likewise differs from a missing one.
  const Case cases[] = {
      {R"(["a","b"])", ProjectSkillPrompts{List{"a", "b"}}},
      {"[]", ProjectSkillPrompts{List{}}},
      {R"({"start":["s"]})", ProjectSkillPrompts{Structured{List{"s"}, std::nullopt}}},
      {"{}", ProjectSkillPrompts{Structured{}}},
      {R"({"start":null,"progress":["x","y"],"other":1})",
       ProjectSkillPrompts{Structured{std::nullopt, List{"x", "y"}}}},
      {R"({"start":[]})", ProjectSkillPrompts{Structured{List{}, std::nullopt}}},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rule_with(R"(,"prompts":)" + c.prompts).prompts, c.expected) << c.prompts;
}

TEST(ProjectSkillPrompts, NoMatchingFormIsOneText) {
  // The error stands where the prompts value ends.
  const std::string values[] = {
      R"(["a",1])", R"("a")", "12", "true", R"({"progress":"x"})", R"({"start":[null]})", R"({"start":[],"start":[]})",
      R"([["a"]])",
  };
  // The head is 48 characters long, so the value `12` is reported at column 50, its last digit.
  // For `["a",1]` the column is 55, the closing bracket, not the number inside that fails to fit.
  const std::string head = R"({"id":"t","title":"T","skillPaths":[],"prompts":)";
  for (const auto& v : values) {
    const std::string text = head + v + "}";
    EXPECT_EQ(text_error<ProjectSkillRule>(text),
              std::string(kNoMatch) + " at line 1 column " + std::to_string(head.size() + v.size()))
        << v;
  }
  // The same failure from a parsed value gives the bare message.
  auto r = from_value<ProjectSkillRule>(json::parse(head + "5}").value());
  EXPECT_EQ(r.error().text(), kNoMatch);
}

}  // namespace
}  // namespace mirevak::records

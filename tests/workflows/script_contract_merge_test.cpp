/*
 * Checks how a stored script contract is combined with the built-in one. Built-in values win for
 * the keys they have, while extra keys and scripts in the stored contract survive unless they are
 * retired or match an entry already taken. Matching goes by id or path through
 * is_same_script_entry, and a stored contract that is missing or not an object gives the built-in
 * one.
 */
#include "workflows/script_contract_merge.h"

#include <gtest/gtest.h>

#include "contracts/redraw_script_contract.h"
#include "support/json_keys.h"

namespace mirevak::workflows {
namespace {

using mirevak::test::keys_of;

Json parse(const char* text) { return json::parse(text).value(); }

TEST(ScriptContractMerge, BuiltInDecidesExtrasSurviveRetiredAndDuplicatesGo) {
  const Json built_in = parse(R"({"id":"v2","policy":"p","scripts":[
      {"id":"a","path":"s/a.mjs","usage":"new a"},
      {"id":"b","path":"s/b.mjs","usage":"new b"}]})");
  const Json stored = parse(R"({"mine":1,"id":"v1","scripts":[
      "plain text",
      {"id":"a","path":"s/a.mjs","usage":"old a","extra":true},
      {"id":"own","path":"s/own.mjs"},
      {"id":"renamed","path":"s/b.mjs"},
      {"id":"a","path":"s/a2.mjs"},
      {"id":"generate-redraw-style-prompt-cn","path":"x"},
      {"id":"kept?","path":"redraw/scripts/generate-redraw-style-prompt-en.mjs"},
      {"id":"own2"}]})");
  // Built-in scripts come first, in their own order, and "a" keeps its stored "extra". "renamed"
  // goes because b has its path, the second "a" because of its id. The two style prompt entries
  // are retired, one recognised by id and the other by path.
  const Json merged = merge_redraw_script_contract(&stored, built_in);
  EXPECT_EQ(keys_of(merged), (std::vector<std::string>{"mine", "id", "scripts", "policy"}));
  EXPECT_EQ(merged["id"], "v2");
  EXPECT_EQ(merged["scripts"], parse(R"([
      {"id":"a","path":"s/a.mjs","usage":"new a","extra":true},
      {"id":"b","path":"s/b.mjs","usage":"new b"},
      "plain text",
      {"id":"own","path":"s/own.mjs"},
      {"id":"own2"}])"));
}

TEST(ScriptContractMerge, MissingOrMalformedStoredContractsGiveTheBuiltInOne) {
  const Json built_in = contracts::redraw_script_contract();
  const Json text = "not a contract";
  EXPECT_EQ(json::dump_compact(merge_redraw_script_contract(nullptr, built_in)), json::dump_compact(built_in));
  EXPECT_EQ(json::dump_compact(merge_redraw_script_contract(&text, built_in)), json::dump_compact(built_in));
  EXPECT_TRUE(json::deep_equal(merge_redraw_script_contract(&built_in, built_in), built_in));

  const Json no_array = parse(R"({"scripts":{"x":1},"id":"old"})");
  const Json merged = merge_redraw_script_contract(&no_array, built_in);
  EXPECT_EQ(merged["scripts"], built_in["scripts"]);
  EXPECT_EQ(keys_of(merged).front(), "scripts");

  // Equal ids count only when they are strings; two numeric ids of 1 do not match.
  EXPECT_FALSE(is_same_script_entry(parse(R"({"id":1})"), parse(R"({"id":1})")));
  EXPECT_TRUE(is_same_script_entry(parse(R"({"id":"x","path":"p"})"), parse(R"({"id":"y","path":"p"})")));
}

}  // namespace
}  // namespace mirevak::workflows

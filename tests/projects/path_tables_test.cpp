/*
 * Checks the tables that map fixed keys to project paths in a Chinese and an English layout, and
 * the parsing of language tags. The tables are pinned by their size, their key order and sample
 * entries, not entry by entry.
 */
#include "projects/path_tables.h"

#include <gtest/gtest.h>

#include "support/json_keys.h"

namespace mirevak::projects {
namespace {

using test::keys_of;

TEST(PathTables, BothLayoutsShareTheirKeysAndTheFixedPart) {
  const Json zh = drama_project_paths(false);
  const Json en = drama_project_paths(true);
  // Adding or dropping a key means changing this count too.
  ASSERT_EQ(zh.size(), 57u);
  EXPECT_EQ(keys_of(zh), keys_of(en));
  EXPECT_EQ(zh["uploads"], ".mirevak/uploads");
  EXPECT_EQ(en["uploads"], ".mirevak/uploads");
  EXPECT_EQ(zh["assets"], "资产");
  EXPECT_EQ(en["assets"], "assets");
  EXPECT_EQ(keys_of(zh).back(), "covers");
  EXPECT_EQ(zh["covers"], "合成/封面");
  // Two keys may share one path, so a path does not lead back to a single key.
  EXPECT_EQ(zh["scenes"], zh["storyboardAssetImages"]);

  const Json rules = drama_path_rules(true);
  ASSERT_EQ(rules.size(), 40u);
  // Placeholders such as {projectName} stay unfilled in the table.
  EXPECT_EQ(rules["coverFilePattern"], "final/covers/{projectName}.png");
  EXPECT_EQ(rules["scriptPartPattern"], "EPNN.txt");
  EXPECT_EQ(drama_path_rules(false)["sceneGroupPattern"], "视频片段/分组方案/EPXX 视频分组方案.json");

  const Json redraw = redraw_project_paths(false);
  ASSERT_EQ(redraw.size(), 35u);
  // Keys keep the table's order rather than being sorted: projectManifest comes before
  // internalRoot.
  const auto keys = keys_of(redraw);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
            (std::vector<std::string>{"projectManifest", "internalRoot", "groupVideoHistory"}));
  EXPECT_EQ(keys.back(), "finalAudio");
  EXPECT_EQ(redraw["finalAudio"], "合成/音频");
  EXPECT_EQ(redraw_project_paths(true)["videoAnalysis"], "video-analysis/process/video-understanding");
  // An empty table gives an empty object, not null.
  EXPECT_EQ(paths_from_table({}), Json::object());
}

TEST(PathTables, PathLanguageTexts) {
  // Case and outer spaces are ignored, and a region may follow only after a hyphen: "zh-tw"
  // passes, while "zh_CN" and "zhx" do not.
  const std::vector<std::pair<std::string, std::optional<PathLanguage>>> cases = {
      {"zh-CN", PathLanguage::Chinese},
      {"ZH", PathLanguage::Chinese},
      {" zh-tw ", PathLanguage::Chinese},
      {"en-US", PathLanguage::English},
      {"En", PathLanguage::English},
      {"en-GB", PathLanguage::English},
      {"zh_CN", std::nullopt},
      {"zhx", std::nullopt},
      {"fr-FR", std::nullopt},
      {"", std::nullopt},
      {"e", std::nullopt},
  };
  for (const auto& [text, language] : cases) EXPECT_EQ(parse_path_language(text), language) << text;
}

}  // namespace
}  // namespace mirevak::projects

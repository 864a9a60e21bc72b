/*
 * Tests the JSON documents that describe a drama project: its folder structure, its manifest and
 * its workbench definition. Each is built from a language flag, true for English and false for
 * Chinese, and the tests separate what follows the language from what stays the same in both. The
 * folder list comes back inside the manifest, so the two are compared with each other rather than
 * with two copies of the expected text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contracts/drama_manifest.h"
#include "contracts/drama_script_contract.h"
#include "contracts/drama_workbench.h"
#include "support/json_keys.h"

namespace mirevak::contracts {
namespace {

using test::keys_of;

// Collects one member from each entry in list order, which lets a test compare a whole list at
// once. Each entry must hold a string under that name.
std::vector<std::string> column(const Json& list, const char* member) {
  std::vector<std::string> out;
  for (const Json& e : list) out.push_back(e[member]);
  return out;
}

TEST(DramaFolderStructure, PathsFollowThePathTable) {
  // Both languages list eleven folders in the same positions, so entry i means the same folder in
  // each.
  EXPECT_EQ(column(drama_folder_structure(true), "path"),
            (std::vector<std::string>{"screenplay", "screenplay/source", "assets/characters", "assets/scenes",
                                      "assets/props", "assets/wardrobe", "storyboards", "video-clips", "pickup-shots",
                                      "free-generation", "final"}));
  EXPECT_EQ(column(drama_folder_structure(false), "path"),
            (std::vector<std::string>{"剧本", "剧本/原剧本", "资产/角色", "资产/场景", "资产/道具", "资产/换装", "分镜",
                                      "视频片段", "补镜头", "自由生成", "合成"}));
  for (const Json& e : drama_folder_structure(false))
    EXPECT_EQ(keys_of(e), (std::vector<std::string>{"path", "meaning"}));
}

TEST(DramaProjectManifest, MembersAndLanguage) {
  const Json zh = drama_project_manifest(std::nullopt, false);
  EXPECT_EQ(keys_of(zh), (std::vector<std::string>{"schemaVersion", "projectType", "projectName", "workflow",
                                                   "skillPaths", "structureContract", "scriptContract",
                                                   "visibleFolders", "supportFolders", "internalFolders"}));
  // rfind with start position 0 tests for a prefix. It fixes the first three members as text and
  // shows that a missing name is written as an empty string, not left out or null.
  EXPECT_EQ(json::dump_compact(zh).rfind("{\"schemaVersion\":1,\"projectType\":\"drama-gen\",\"projectName\":\"\",", 0),
            0u);
  EXPECT_EQ(zh["workflow"]["title"], "voz");
  EXPECT_EQ(zh["structureContract"]["pathLanguage"], "zh-CN");
  EXPECT_EQ(zh["scriptContract"], project_drama_script_contract());
  EXPECT_EQ(zh["visibleFolders"], drama_folder_structure(false));
  EXPECT_EQ(
      column(zh["internalFolders"], "path"),
      (std::vector<std::string>{".mirevak/logs", ".mirevak/db", ".mirevak/runs", ".mirevak/cache", ".mirevak/tmp"}));

  const Json en = drama_project_manifest(std::string("  My show "), true);
  // The spaces around the name are kept; the manifest does not trim it.
  EXPECT_EQ(en["projectName"], "  My show ");
  EXPECT_EQ(en["workflow"]["title"], "ZO Rozav");
  EXPECT_EQ(en["structureContract"]["pathLanguage"], "en-US");
  EXPECT_EQ(en["visibleFolders"], drama_folder_structure(true));
  // The support and internal folder texts are Chinese in both languages.
  EXPECT_EQ(en["supportFolders"], zh["supportFolders"]);
  EXPECT_EQ(en["internalFolders"], zh["internalFolders"]);
  // Support folders carry a writePolicy that the visible folders do not have.
  EXPECT_EQ(keys_of(en["supportFolders"][0]), (std::vector<std::string>{"path", "meaning", "writePolicy"}));
}

TEST(DramaWorkbenchDefinition, SectionsAndPathTableEntries) {
  const Json zh = drama_workbench_definition(false);
  const Json en = drama_workbench_definition(true);
  EXPECT_EQ(keys_of(zh), (std::vector<std::string>{"schemaVersion", "template", "title", "description", "agentEditable",
                                                   "customization", "sections"}));
  EXPECT_EQ(json::dump_compact(zh).rfind("{\"schemaVersion\":1,", 0), 0u);
  // The fixed indices further down rely on this order: 1 is scripts, 2 assets, 4 videoGroups, 7
  // cover and 8 files.
  EXPECT_EQ(column(zh["sections"], "id"),
            (std::vector<std::string>{"projectContract", "scripts", "assets", "storyboards", "videoGroups",
                                      "supplement", "merge", "cover", "files"}));
  // Expected list sizes for one section.
  struct Lengths {
    std::size_t artifacts, prefixes, patterns;  // 0: member absent
  };
  // One row per section in the order of the ids above. The second row, for example, gives scripts
  // five path prefixes, which are spelled out below for both languages.
  const std::vector<Lengths> lengths = {{0, 1, 2}, {2, 5, 8}, {8, 23, 9}, {3, 5, 6}, {3, 10, 10},
                                        {1, 4, 0}, {1, 3, 0}, {1, 4, 0},  {0, 0, 0}};
  // Both languages must have the same sizes, so a translated entry may replace another but not add
  // one.
  for (const Json* doc : {&zh, &en}) {
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      const Json& s = (*doc)["sections"][i];
      EXPECT_EQ(s["builtIn"], s["id"]);
      // Looks for the member before reading it, and gives 0 when it is absent. An empty list would
      // give 0 as well.
      auto size_of = [&](const char* m) { return s.contains(m) ? s[m].size() : 0u; };
      EXPECT_EQ(size_of("artifactTypes"), lengths[i].artifacts) << i;
      EXPECT_EQ(size_of("pathPrefixes"), lengths[i].prefixes) << i;
      EXPECT_EQ(size_of("namePatterns"), lengths[i].patterns) << i;
      EXPECT_FALSE(s.contains("hidden") || s.contains("keywords"));
    }
  }
  // The last section has no lists at all, which tells absent members from empty ones where the
  // sizes above cannot.
  EXPECT_EQ(keys_of(zh["sections"][8]), (std::vector<std::string>{"id", "builtIn", "title"}));
  // The first two prefixes follow the language and the other three are fixed, so an English
  // project still matches the Chinese folder name.
  EXPECT_EQ(en["sections"][1]["pathPrefixes"],
            Json::array({"screenplay", "screenplay/source", "剧本", "assets/source_scripts", "assets/pre_clipped"}));
  // In Chinese the language's own folder and the fixed entry are the same text, and the duplicate
  // is kept. Removing it would change the list size checked above.
  EXPECT_EQ(zh["sections"][1]["pathPrefixes"],
            Json::array({"剧本", "剧本/原剧本", "剧本", "assets/source_scripts", "assets/pre_clipped"}));
  // The same overlap occurs here: the first entry comes from the language, while the third is
  // fixed.
  EXPECT_EQ(zh["sections"][7]["pathPrefixes"],
            Json::array({"合成/封面", "封面", "合成/封面", "output/images/cover_images"}));
  EXPECT_EQ(en["sections"][7]["pathPrefixes"][0], "final/covers");
  // Name patterns are not translated: the English document keeps the Chinese file name.
  EXPECT_EQ(en["sections"][4]["namePatterns"][3], "EP* 视频分组方案.json");
  // Only the language's texts and the path-table entries differ.
  EXPECT_EQ(zh["customization"]["editableFields"], en["customization"]["editableFields"]);
  EXPECT_EQ(zh["sections"][2]["namePatterns"], en["sections"][2]["namePatterns"]);
}

}  // namespace
}  // namespace mirevak::contracts

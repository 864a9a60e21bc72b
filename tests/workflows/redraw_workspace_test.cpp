/*
 * Runs the redraw workspace setup against real folders below root_ and checks both what it writes
 * and what it leaves alone. ensure_redraw_workspace does the whole setup;
 * write_redraw_project_manifest and detect_redraw_path_language are also called directly, so
 * merging and the choice of layout can be checked apart from it. The manifest at kManifest is the
 * shared state: its content decides the folder language, whether old folders migrate and which
 * fields survive. Several tests build on the files left by their earlier steps, so those steps
 * cannot be reordered.
 */
#include "workflows/redraw_workspace.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contracts/redraw_script_contract.h"
#include "support/json_keys.h"
#include "workflows/redraw_manifest.h"
#include "workflows/workflow_test_support.h"

namespace mirevak::workflows {
namespace {

namespace fs = std::filesystem;
using mirevak::test::keys_of;
using test::ProjectDir;

// The title differs from the "Video Redraw" or "转绘视频" expected in redraw manifests, which shows
// that the binding's title is not what gets written there.
const projects::WorkflowBinding kRedrawBinding{"redraw", "Redraw", "redraw/SKILL.md", {"redraw/SKILL.md"}};
const projects::WorkflowBinding kDrama{"drama-gen", "Drama Gen", "drama-gen/SKILL.md", {"drama-gen/SKILL.md"}};
constexpr const char* kManifest = ".mirevak/project_manifest.json";

TEST_F(ProjectDir, NewRedrawProjectGetsTheWholeWorkspaceAndASecondCallRewritesNothing) {
  ASSERT_TRUE(ensure_redraw_workspace(root_, "Film", kRedrawBinding, true, "en-US"));
  for (std::string_view folder : redraw_workspace_folders(true)) EXPECT_TRUE(fs::is_directory(root_ / folder));
  // A stray Chinese folder would matter: where nothing declares a language, both layouts side by
  // side are read as Chinese.
  EXPECT_FALSE(has("原视频"));

  const Json manifest = get_json(kManifest);
  // The vectors are compared element by element, so the order of the keys is checked as well as
  // their names.
  EXPECT_EQ(keys_of(manifest),
            (std::vector<std::string>{"schemaVersion", "projectType", "projectName", "workflow", "skillPaths",
                                      "structureContract", "paths", "pathRules", "scriptContract", "visibleFolders",
                                      "compatibilityFolders", "redrawExecutionModeOnboardingVersion"}));
  EXPECT_EQ(manifest["workflow"]["title"], "Video Redraw");
  EXPECT_EQ(manifest["structureContract"]["pathLanguage"], "en-US");
  EXPECT_EQ(manifest["pathRules"].size(), 25u);
  EXPECT_EQ(manifest["pathRules"]["groupingPattern"], "video-clips/grouping-plans/EPXX-grouping-plan.json");
  EXPECT_TRUE(json::deep_equal(manifest["scriptContract"], contracts::redraw_script_contract()));
  ASSERT_TRUE(has(".mirevak/capabilities.json"));

  const std::string bytes = get(kManifest);
  // Equal bytes would not reveal a rewrite with the same content, so the modification times are
  // compared too.
  const long long manifest_time = mtime(kManifest);
  const long long capabilities_time = mtime(".mirevak/capabilities.json");
  // The fallback now says zh-CN, but the manifest already declares en-US and wins, so there is
  // nothing to change.
  ASSERT_TRUE(ensure_redraw_workspace(root_, "Film", kRedrawBinding, true, "zh-CN"));
  EXPECT_EQ(get(kManifest), bytes);
  EXPECT_EQ(mtime(kManifest), manifest_time);
  EXPECT_EQ(mtime(".mirevak/capabilities.json"), capabilities_time);
}

TEST_F(ProjectDir, OtherWorkflowsOnlyGetAGenericManifestWrittenOnce) {
  ASSERT_TRUE(ensure_redraw_workspace(root_, "Play", kDrama, false, "zh-CN"));
  EXPECT_EQ(
      get(kManifest),
      "{\n  \"schemaVersion\": 1,\n  \"projectType\": \"drama-gen\",\n  \"projectName\": \"Play\",\n"
      "  \"workflow\": {\n    \"id\": \"drama-gen\",\n    \"title\": \"Drama Gen\",\n"
      "    \"skillPath\": \"drama-gen/SKILL.md\"\n  },\n  \"skillPaths\": [\n    \"drama-gen/SKILL.md\"\n  ]\n}\n");
  std::vector<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(root_)) entries.push_back(e.path().lexically_relative(root_));
  // The two entries are the .mirevak folder and the manifest in it: no capabilities file and no
  // layout folders.
  EXPECT_EQ(entries.size(), 2u);

  // For other workflows an existing manifest is kept even when it cannot be parsed, and the call
  // still succeeds. A redraw project fails on such a file.
  put(kManifest, "not json");
  // This binding shares redraw's skill path under another id, so the skill path alone must not
  // bring in the redraw layout.
  const projects::WorkflowBinding localization{"drama-localization", "L", "redraw/SKILL.md", {"redraw/SKILL.md"}};
  ASSERT_TRUE(ensure_redraw_workspace(root_, "Play", localization, false, "zh-CN"));
  EXPECT_EQ(get(kManifest), "not json");
  EXPECT_FALSE(has("原视频"));
}

// A declared language comes first, then path strings or the v2 structure id in the manifest, then
// folders on disk, and the fallback last.
TEST_F(ProjectDir, RedrawLayoutIsDecidedByTheProjectBeforeTheFallback) {
  struct Case {
    const char* name;
    const char* manifest;  // nullptr: none
    std::vector<const char*> folders;
    const char* fallback;
    // True means the English layout. Chinese is the answer for an unknown or empty fallback as
    // well.
    bool english;
  };
  // A contract without pathLanguage lets the top-level one count, but one of the wrong type does
  // not: with 1 in the contract, the top-level en-US is passed over and 目标资产/角色 in paths gives
  // Chinese. An unknown language such as de-DE also moves on to paths.
  const std::vector<Case> cases = {
      {"empty en", nullptr, {}, "en-US", true},
      {"empty blank EN", nullptr, {}, " EN ", true},
      {"empty fr", nullptr, {}, "fr-FR", false},
      {"empty nothing", nullptr, {}, "", false},
      {"declared wins over folders",
       R"({"structureContract":{"pathLanguage":"en-US"},"pathLanguage":"zh-CN"})",
       {"原视频"},
       "zh-CN",
       true},
      {"top level when contract has none", R"({"structureContract":{},"pathLanguage":"en-US"})", {}, "zh-CN", true},
      {"number declared goes on to paths",
       R"({"structureContract":{"pathLanguage":1},"pathLanguage":"en-US",
         "paths":{"a":"目标资产/角色"}})",
       {},
       "en-US",
       false},
      {"unknown declared",
       R"({"pathLanguage":"de-DE","paths":{"a":"source-videos/video-segments"}})",
       {"原视频"},
       "zh-CN",
       true},
      {"marker needs slash", R"({"paths":{"a":"原视频"}})", {}, "en-US", true},
      {"v2 id is chinese",
       R"({"structureContract":{"id":"redraw-project-structure/v2"}})",
       {"source-videos"},
       "en-US",
       false},
      {"v3 id decides nothing",
       R"({"structureContract":{"id":"redraw-project-structure/v3"}})",
       {"source-videos"},
       "zh-CN",
       true},
      {"invalid manifest ignored", "{oops", {"target-assets"}, "zh-CN", true},
      {"array manifest ignored", "[]", {}, "en-US", true},
      {"both layouts: chinese", nullptr, {"原视频", "source-videos"}, "en-US", false},
  };
  for (const Case& c : cases) {
    // Emptying the root keeps one case's manifest and folders from deciding the next.
    fs::remove_all(root_);
    fs::create_directories(root_);
    if (c.manifest) put(kManifest, c.manifest);
    for (const char* folder : c.folders) fs::create_directories(root_ / folder);
    EXPECT_EQ(detect_redraw_path_language(root_, c.fallback), c.english) << c.name;
  }
  fs::remove_all(root_);
  fs::create_directories(root_);
  // The name is enough: a plain file called 目标分镜 outweighs the en-US fallback just as a folder
  // would.
  put("目标分镜", "a plain file");
  EXPECT_FALSE(detect_redraw_path_language(root_, "en-US"));
}

TEST_F(ProjectDir, ExistingManifestKeepsWhatItOwnsAndGetsWhatTheApplicationOwns) {
  Json old = Json::object();
  old["notes"] = "mine";
  // Stored as a floating-point number so that the check below can tell that the version was
  // rewritten as an integer.
  old["schemaVersion"] = 1.0;
  old["projectType"] = "video-redraw";
  old["projectName"] = "Old name";
  old["workflow"] = {{"id", "redraw"}, {"title", "Video Redraw"}, {"extra", true}};
  old["skillPaths"] = Json::array({"a/SKILL.md"});
  old["structureContract"] = {{"id", "redraw-project-structure/v3"}};
  Json paths = Json::object();
  // One path set by the project: it must survive while the missing ones, finalAudio last, are
  // added after it.
  paths["targetAssets"] = "my-assets";
  old["paths"] = paths;
  old["redrawExecutionModeOnboardingVersion"] = 2;
  put(kManifest, json::dump_pretty(old));

  // The name passed in does not replace a stored one; "Old name" stays.
  ASSERT_TRUE(write_redraw_project_manifest(root_, "New name", false, false));
  Json doc = get_json(kManifest);
  EXPECT_EQ(keys_of(doc).front(), "notes");
  EXPECT_EQ(doc["notes"], "mine");
  EXPECT_TRUE(doc["schemaVersion"].is_number_integer());
  EXPECT_EQ(doc["projectType"], "redraw");
  EXPECT_EQ(doc["projectName"], "Old name");
  EXPECT_EQ(doc["workflow"]["title"], "转绘视频");
  EXPECT_EQ(doc["workflow"]["extra"], true);
  EXPECT_EQ(doc["skillPaths"], Json::array({"redraw/SKILL.md"}));
  EXPECT_EQ(doc["structureContract"]["pathLanguage"], "zh-CN");
  EXPECT_EQ(doc["paths"]["targetAssets"], "my-assets");
  EXPECT_EQ(keys_of(doc["paths"]).back(), "finalAudio");
  EXPECT_EQ(doc["redrawExecutionModeOnboardingVersion"], 2);

  // Only the third argument differs from the call above: true puts version 1 over the stored 2,
  // which false had left alone.
  ASSERT_TRUE(write_redraw_project_manifest(root_, "New name", true, false));
  EXPECT_EQ(get_json(kManifest)["redrawExecutionModeOnboardingVersion"], 1);

  // Layout detection ignores an array manifest, but writing refuses it and leaves the file
  // untouched.
  put(kManifest, "[1]");
  auto refused = write_redraw_project_manifest(root_, std::nullopt, false, false);
  ASSERT_FALSE(refused);
  // Named by its place in the project, not by the absolute path.
  EXPECT_EQ(refused.error().display(), "配置错误: " + std::string(kManifest) + " 必须是 JSON 对象");
  EXPECT_EQ(get(kManifest), "[1]");
}

TEST_F(ProjectDir, ManifestDecidesWhetherLegacyFoldersMigrate) {
  // 源视频 is an older folder name. With no manifest yet, its content moves to 原视频.
  put("源视频/a.mp4", "a");
  ASSERT_TRUE(ensure_redraw_workspace(root_, "x", kRedrawBinding, false, "zh-CN"));
  EXPECT_EQ(get("原视频/a.mp4"), "a");
  EXPECT_FALSE(has("源视频"));

  // Once the manifest names the current structure, old folders stay put.
  put("原片/b.mp4", "b");
  ASSERT_TRUE(ensure_redraw_workspace(root_, "x", kRedrawBinding, false, "zh-CN"));
  EXPECT_TRUE(has("原片/b.mp4"));

  // An older structure id migrates again; an unreadable manifest stops
  // everything before a folder is made.
  Json manifest = get_json(kManifest);
  manifest["structureContract"]["id"] = "redraw-project-structure/v2";
  put(kManifest, json::dump_pretty(manifest));
  ASSERT_TRUE(ensure_redraw_workspace(root_, "x", kRedrawBinding, false, "zh-CN"));
  // 原视频 exists since the first call, so this migration has to bring the file into a folder that is
  // already there.
  EXPECT_EQ(get("原视频/b.mp4"), "b");

  // Removed beforehand so that its absence after the call shows the failure came before any folder
  // was made.
  fs::remove_all(root_ / "合成");
  put(kManifest, "{broken");
  auto failed = ensure_redraw_workspace(root_, "x", kRedrawBinding, false, "zh-CN");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display().rfind("JSON 解析错误: " + std::string(kManifest) + ": ", 0), 0u);
  EXPECT_FALSE(has("合成"));
}

}  // namespace
}  // namespace mirevak::workflows

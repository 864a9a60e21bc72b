/*
 * Checks how a drama project is set up and kept current under the fixture's root_: creating
 * folders and documents, choosing between Chinese and English paths, refreshing an older
 * project.json, migrating the narrative mode and adding the contract section to the agent context.
 * Tests seed the project with put, call the function, then read the result back with get, get_json
 * or mtime. Leaving current content untouched counts as much as writing it, so several tests call
 * the same function twice and compare.
 */
#include "workflows/drama_workspace.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/json_keys.h"
#include "workflows/drama_documents.h"
#include "workflows/workflow_test_support.h"

namespace mirevak::workflows {
namespace {

namespace fs = std::filesystem;
using mirevak::test::keys_of;
using test::ProjectDir;

// The order is part of the expectation, because createdFiles is compared with this list as a whole
// vector.
const std::vector<std::string> kAllDocuments = {".mirevak/project.json",      ".mirevak/artifacts.json",
                                                ".mirevak/capabilities.json", ".mirevak/project_manifest.json",
                                                ".mirevak/workbench.json",    ".mirevak/uploads/index.json",
                                                ".mirevak/agent_context.md"};

// Copies the views into owning strings so that the folder list can be compared directly with the
// result's vector of strings.
std::vector<std::string> texts(std::vector<std::string_view> rows) { return {rows.begin(), rows.end()}; }

// A project document the set-up cannot read stops it with the document's
// place in the project and the reason, never the absolute path.
TEST_F(ProjectDir, SetUpOverAnUnreadableProjectDocumentNamesItInTheProject) {
  // The byte FF never occurs in valid UTF-8, so the document is refused for its encoding although
  // its JSON punctuation is complete.
  put(".mirevak/project.json", "{\"projectName\":\"\xFF\"}");
  auto refused = ensure_drama_workspace(root_, std::string("Big"), "zh-CN");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), ".mirevak/project.json: 文件不是 UTF-8 文本");
  // The refusal must leave the user's bytes exactly as they were.
  EXPECT_EQ(get(".mirevak/project.json"), "{\"projectName\":\"\xFF\"}");
}

TEST_F(ProjectDir, NewDramaProjectGetsEveryFolderAndDocumentAndASecondCallChangesNothing) {
  auto first = ensure_drama_workspace(root_, std::nullopt, "en-US");
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(first->directories, texts(drama_workspace_folders(true)));
  EXPECT_EQ(first->createdDirectories, first->directories);
  EXPECT_EQ(first->createdFiles, kAllDocuments);
  // Key order is compared too, not just the set of keys.
  EXPECT_EQ(keys_of(to_json(*first)),
            (std::vector<std::string>{"projectMetadataPath", "artifactIndexPath", "workbenchPath", "uploadsDir",
                                      "directories", "createdDirectories", "createdFiles"}));

  const Json metadata = get_json(".mirevak/project.json");
  EXPECT_EQ(keys_of(metadata), (std::vector<std::string>{"schemaVersion", "projectType", "projectName", "workflow",
                                                         "structureContract", "projectConfig", "paths", "pathRules"}));
  // With no name given, the recorded name is an empty string, and the agent context below falls
  // back to a general title.
  EXPECT_EQ(metadata["projectName"], "");
  EXPECT_EQ(metadata["structureContract"]["pathLanguage"], "en-US");
  EXPECT_EQ(metadata["projectConfig"]["narrativeMode"], "");
  const std::string context = get(".mirevak/agent_context.md");
  // rfind with position 0 can only match at the very start, so a result of 0 means the text begins
  // with this heading.
  EXPECT_EQ(context.rfind("# ZO Rozav Project Agent Context\n\nThis is an ZO Rozav project.", 0), 0u);
  EXPECT_NE(context.find("- Storyboards: `storyboards`\n"), std::string::npos);
  EXPECT_NE(context.find("- Structure contract: `drama-project-structure/v2`\n"), std::string::npos);

  std::vector<std::pair<std::string, long long>> times;
  std::vector<std::string> bytes;
  for (const std::string& doc : kAllDocuments) {
    // The modification time exposes a rewrite that puts back identical bytes, which comparing the
    // content alone would miss.
    times.emplace_back(doc, mtime(doc));
    bytes.push_back(get(doc));
  }
  // The recorded layout wins over a Chinese interface from now on.
  auto second = ensure_drama_workspace(root_, "Other name", "zh-CN");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->directories, first->directories);
  EXPECT_TRUE(second->createdDirectories.empty());
  EXPECT_TRUE(second->createdFiles.empty());
  for (std::size_t i = 0; i < kAllDocuments.size(); ++i) {
    EXPECT_EQ(mtime(kAllDocuments[i]), times[i].second) << kAllDocuments[i];
    EXPECT_EQ(get(kAllDocuments[i]), bytes[i]) << kAllDocuments[i];
  }

  // With one document and one folder gone, the next call must restore and report just those two.
  // The folder comes back as final/audio despite the zh-CN argument, because project.json still
  // records en-US.
  fs::remove(root_ / ".mirevak/workbench.json");
  fs::remove_all(root_ / "final/audio");
  auto repaired = ensure_drama_workspace(root_, std::nullopt, "zh-CN");
  ASSERT_TRUE(repaired);
  EXPECT_EQ(repaired->createdFiles, (std::vector<std::string>{".mirevak/workbench.json"}));
  EXPECT_EQ(repaired->createdDirectories, (std::vector<std::string>{"final/audio"}));
}

TEST_F(ProjectDir, DramaLayoutIsDecidedByTheProjectBeforeTheFallback) {
  struct Case {
    // The name labels a failing row. A null metadata pointer means that no project.json is written
    // for the case.
    const char* name;
    const char* metadata;
    std::vector<const char*> folders;
    std::vector<const char*> files;
    const char* fallback;
    bool english;
  };
  // Apart from the first and last rows, the fallback contradicts the expected answer, so a pass
  // proves that the project itself decided. A recorded language is trimmed and matched without
  // regard to case, and it beats folder names: en-US wins over an existing 剧本. With both folders
  // present Chinese wins, and a plain file named storyboards counts like a folder. In the last row
  // the BOM keeps the recorded en-US from being used, so the zh-CN fallback holds.
  const std::vector<Case> cases = {
      {"empty", nullptr, {}, {}, "en-US", true},
      {"recorded english", R"({"structureContract":{"pathLanguage":"en-US"}})", {"剧本"}, {}, "zh-CN", true},
      {"recorded blank ZH", R"({"structureContract":{"pathLanguage":" ZH-cn "}})", {}, {}, "en-US", false},
      {"chinese path marker", R"({"paths":{"a":"资产/角色"}})", {}, {}, "en-US", false},
      {"english path marker", R"({"paths":{"a":"video-clips/videos"}})", {}, {}, "zh-CN", true},
      {"both folders", nullptr, {"剧本", "screenplay"}, {}, "en-US", false},
      {"file counts", nullptr, {}, {"storyboards"}, "zh-CN", true},
      {"bom ignored", "\xEF\xBB\xBF{\"pathLanguage\":\"en-US\"}", {}, {}, "zh-CN", false},
  };
  for (const Case& c : cases) {
    // Each case needs an empty project, since a folder or document left by the previous row could
    // decide the language. This deletes root_ itself, so it has to be created again.
    fs::remove_all(root_);
    fs::create_directories(root_);
    if (c.metadata) put(".mirevak/project.json", c.metadata);
    for (const char* folder : c.folders) fs::create_directories(root_ / folder);
    for (const char* file : c.files) put(file, "x");
    EXPECT_EQ(detect_drama_path_language(root_, c.fallback), c.english) << c.name;
  }
}

TEST_F(ProjectDir, RefreshBringsOlderMetadataUpToDateOnce) {
  // This older document carries an outdated title, a user's own workflow member, a customised path
  // and the snake_case project_config.
  put(".mirevak/project.json", R"({
  "workflow": {"id": "drama-gen", "title": "ZO Rozav", "skillPath": "drama-gen/SKILL.md", "mine": 1},
  "paths": {"scriptParts": "my-scripts"},
  "project_config": {"narration_mode": "旁白", "redraw": {"x": 1}}
})");
  ASSERT_TRUE(refresh_drama_project_document(root_, ".mirevak/project.json", false));
  const Json doc = get_json(".mirevak/project.json");
  EXPECT_EQ(doc["workflow"]["title"], "voz");
  EXPECT_EQ(doc["workflow"]["mine"], 1);
  EXPECT_EQ(doc["paths"]["scriptParts"], "my-scripts");
  EXPECT_EQ(doc["paths"]["videoLastFrames"], ".mirevak/runs/last_frames");
  // The settings stay under the spelling the document already uses; no second camelCase copy is
  // added.
  EXPECT_FALSE(doc.contains("projectConfig"));
  // The redraw settings are dropped and the version is stamped. narration_mode already holds a
  // mode, so no default is added beside it.
  EXPECT_EQ(doc["project_config"], json::parse(R"({"narration_mode":"旁白","narrativeModeSchemaVersion":1})").value());
  const long long written = mtime(".mirevak/project.json");
  ASSERT_TRUE(refresh_drama_project_document(root_, ".mirevak/project.json", false));
  EXPECT_EQ(mtime(".mirevak/project.json"), written);

  // Truncated JSON is not an error here: the call succeeds and the text stays as it is.
  put(".mirevak/project.json", "{\"workflow\": 1");
  ASSERT_TRUE(refresh_drama_project_document(root_, ".mirevak/project.json", false));
  EXPECT_EQ(get(".mirevak/project.json"), "{\"workflow\": 1");
}

TEST(DramaConfig, NarrativeModeMigration) {
  struct Case {
    const char* before;
    const char* after;  // nullptr: unchanged
  };
  // Only an integer version of at least 1 counts as current, so 0, 1.5 and the string "1" are all
  // rewritten to 1, while 2 is left alone even without a mode. A missing or blank mode becomes
  // 剧情模式. If both spellings of the version exist, the camelCase one decides: 0 beside a snake_case
  // 1 still migrates. An existing narrationMode prevents a default, and null is not an object, so
  // it stays.
  const std::vector<Case> cases = {
      {R"({})", R"({"narrativeMode":"剧情模式","narrativeModeSchemaVersion":1})"},
      {R"({"narrativeMode":"解说","narrativeModeSchemaVersion":0})",
       R"({"narrativeMode":"解说","narrativeModeSchemaVersion":1})"},
      {R"({"narrativeMode":" ","narrativeModeSchemaVersion":1.5})",
       R"({"narrativeMode":"剧情模式","narrativeModeSchemaVersion":1})"},
      {R"({"narrativeModeSchemaVersion":"1"})", R"({"narrativeModeSchemaVersion":1,"narrativeMode":"剧情模式"})"},
      {R"({"narrativeModeSchemaVersion":2})", nullptr},
      {R"({"narrative_mode_schema_version":1})", nullptr},
      {R"({"narrativeModeSchemaVersion":0,"narrative_mode_schema_version":1,"narrationMode":"x"})",
       R"({"narrativeModeSchemaVersion":1,"narrative_mode_schema_version":1,"narrationMode":"x"})"},
      {R"(null)", nullptr},
  };
  for (const Case& c : cases) {
    Json config = json::parse(c.before).value();
    const bool changed = migrate_narrative_mode(config);
    EXPECT_EQ(changed, c.after != nullptr) << c.before;
    // Comparing the dumped text also pins member order: a rewritten version keeps its place and an
    // added mode goes to the end.
    EXPECT_EQ(json::dump_compact(config), json::dump_compact(json::parse(c.after ? c.after : c.before).value()))
        << c.before;
  }
}

TEST_F(ProjectDir, AgentContextGainsTheContractSectionOnlyWhenItLacksIt) {
  for (const char* before : {"", "# Mine", "# Mine\n"}) {
    put(".mirevak/agent_context.md", before);
    ASSERT_TRUE(ensure_structure_reference_section(root_));
    const std::string after = get(".mirevak/agent_context.md");
    // One blank line must separate the section from what precedes it. "# Mine\n" needs one more
    // newline, while "# Mine" and the empty file get two.
    const std::string expected_start = std::string(before) + (std::string(before).ends_with("\n") ? "\n" : "\n\n");
    EXPECT_EQ(after.rfind(expected_start + "## Workflow Contract\n\n- Workflow: `drama-gen/SKILL.md`\n", 0), 0u)
        << before;
    // The second call finds the section already there and must not append it again.
    ASSERT_TRUE(ensure_structure_reference_section(root_));
    EXPECT_EQ(get(".mirevak/agent_context.md"), after);
  }
  // The name is trimmed before it goes into the heading, and one made only of blanks gives the
  // general title.
  EXPECT_EQ(drama_agent_context_text("  剧名 ", false).rfind("# 剧名 Agent Context\n\n这个项目是", 0), 0u);
  EXPECT_EQ(drama_agent_context_text(" ", false).rfind("# voz项目 Agent Context\n", 0), 0u);
}

}  // namespace
}  // namespace mirevak::workflows

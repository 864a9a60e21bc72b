/*
 * Prepares a project folder for the redraw workflow and decides which of two folder layouts,
 * Chinese or English, it uses. ensure_redraw_workspace does the work: a binding to another
 * workflow gets a generic manifest and returns early, while a redraw binding goes through
 * migration, layout detection, folder creation, the manifest and the capabilities document, in
 * that order. ensure_redraw_workspace_for_project wraps it for a stored project and notes
 * beforehand what is missing. The state lives in the project folder, so each call judges it afresh
 * from the documents and folders found there.
 */
#include "workflows/redraw_workspace.h"

#include <sys/stat.h>

#include <array>
#include <system_error>

#include "base/files_within.h"
#include "base/log.h"
#include "base/time.h"
#include "contracts/capabilities.h"
#include "projects/path_tables.h"
#include "projects/project_loading.h"
#include "projects/project_paths.h"
#include "workflows/json_documents.h"
#include "workflows/layout_detection.h"
#include "workflows/redraw_manifest.h"
#include "workflows/redraw_migration.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kManifest = ".mirevak/project_manifest.json";
constexpr std::string_view kCapabilities = ".mirevak/capabilities.json";
// The one structure id that needs_migration accepts as current; a manifest with a different id, or
// with none, sends the project through the folder moves.
constexpr std::string_view kMigratedStructure = "redraw-project-structure/v3";

struct FolderRow {
  std::string_view chinese, english;
};

// Both columns of a row name the same folder, so they have to be edited together. A parent stands
// before its children, which means it has already been dealt with when a child's turn comes.
constexpr std::array<FolderRow, 28> kRedrawFolders = {{
    {".mirevak", ".mirevak"},
    {".mirevak/redraw", ".mirevak/redraw"},
    {"原视频", "source-videos"},
    {"原视频/视频切片", "source-videos/video-segments"},
    {"原视频/音频", "source-videos/audio"},
    {"视频分析", "video-analysis"},
    {"视频分析/分析过程", "video-analysis/process"},
    {"视频分析/分析过程/音频识别", "video-analysis/process/audio-transcripts"},
    {"视频分析/分析过程/视频分析", "video-analysis/process/video-understanding"},
    {"视频分析/分析结果", "video-analysis/results"},
    {"视频分析/分析结果/原片分镜", "video-analysis/results/source-storyboards"},
    {"视频分析/分析结果/原片资产", "video-analysis/results/source-assets"},
    {"目标资产", "target-assets"},
    {"目标资产/场景", "target-assets/scenes"},
    {"目标资产/角色", "target-assets/characters"},
    {"目标资产/角色/三视图", "target-assets/characters/turnarounds"},
    {"目标资产/角色/视频参考", "target-assets/characters/reference-videos"},
    {"目标资产/角色/音色", "target-assets/characters/voices"},
    {"目标资产/换装", "target-assets/wardrobe"},
    {"目标资产/道具", "target-assets/props"},
    {"目标字幕", "target-subtitles"},
    {"目标分镜", "target-storyboards"},
    {"视频片段", "video-clips"},
    {"视频片段/分组方案", "video-clips/grouping-plans"},
    {"视频片段/视频提示词", "video-clips/video-prompts"},
    {"视频片段/视频", "video-clips/videos"},
    {"补镜头", "pickup-shots"},
    {"合成", "final"},
}};

// Gives a pointer into `object`, valid only while that object lives and is not changed. A missing
// member and one of the wrong type both give null, so callers need a single test.
const Json* object_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

const std::string* text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// The layout a manifest declares or shows; an older structure id means
// the Chinese layout. Nothing when it says nothing.
std::optional<bool> layout_from_manifest(const Json& manifest) {
  // False stands for the Chinese layout here, so having no answer needs its own value. The nullopt
  // sends detect_redraw_path_language on to the folders on disk.
  if (auto declared = layout_declared_by(manifest, {{"原视频/", "目标资产/", "目标分镜/"},
                                                    {"source-videos/", "target-assets/", "target-storyboards/"}}))
    return declared;
  const Json* contract = object_member(manifest, "structureContract");
  const std::string* id = contract ? text_member(*contract, "id") : nullptr;
  // The v3 id is left out on purpose of this test: it tells nothing about the language, and such a
  // manifest gives nullopt unless the check above found a layout.
  if (id && (*id == "redraw-project-structure/v1" || *id == "redraw-project-structure/v2")) return false;
  return std::nullopt;
}

Result<bool> needs_migration(const fs::path& root) {
  // A manifest, when there is one, decides alone. With the v2 id the answer is true, and with v3
  // it is false even if a folder named "原片" is present. The legacy names are looked up only when
  // no manifest exists.
  if (const auto text = MV_TRY(read_project_document(root, kManifest))) {
    // A manifest that does not parse ends the call with an error here, before a single folder has
    // been moved.
    const Json doc = MV_TRY(parse_document(*text, std::string(kManifest)));
    if (!doc.is_object()) return true;
    const Json* contract = object_member(doc, "structureContract");
    const std::string* id = contract ? text_member(*contract, "id") : nullptr;
    return !(id && *id == kMigratedStructure);
  }
  for (const LegacyFolderMove& move : kRedrawLegacyFolderMoves)
    if (MV_TRY(base::entry_status_within(root, move.legacy))) return true;
  return false;
}

Json generic_manifest(const std::optional<std::string>& project_name, const projects::WorkflowBinding& binding,
                      const std::vector<std::string>& skills) {
  Json workflow = Json::object();
  workflow["id"] = binding.projectType;
  workflow["title"] = binding.workflowTitle;
  workflow["skillPath"] = binding.workflowSkillPath;
  Json doc = Json::object();
  doc["schemaVersion"] = 1;
  doc["projectType"] = binding.projectType;
  // A project without a name gets an empty text, so the member is present either way.
  doc["projectName"] = project_name.value_or("");
  doc["workflow"] = std::move(workflow);
  doc["skillPaths"] = skills;
  return doc;
}

}  // namespace

std::vector<std::string_view> redraw_workspace_folders(bool english) {
  std::vector<std::string_view> rows;
  rows.reserve(kRedrawFolders.size());
  // The views point into the constant table, so they stay valid after the returned vector is gone.
  for (const FolderRow& row : kRedrawFolders) rows.push_back(english ? row.english : row.chinese);
  return rows;
}

Status create_redraw_directories(const fs::path& root, bool english) {
  for (std::string_view row : redraw_workspace_folders(english)) {
    auto made = base::make_folder_within(root, row);
    // Success and every error other than a blocked folder enter this branch: MV_TRY lets a success
    // go on to the next row and returns the error otherwise. A blocked folder falls through to the
    // warning and the loop goes on, so its children are still attempted and judged by the same
    // test.
    if (made || !base::is_folder_blocked(made.error())) {
      MV_TRY(std::move(made));
      continue;
    }
    // A file where a working folder belongs is the user's: it is left in
    // place, the project still opens, and the commands that need that
    // folder refuse with this same text, naming it.
    base::named_logger("mirevak_vorn_lib::commands::project")
        ->warn("Redraw working folder left unmade: {}", made.error().display());
  }
  return {};
}

bool detect_redraw_path_language(const fs::path& root, std::string_view fallback_language) {
  const bool fallback = projects::parse_path_language(fallback_language) == projects::PathLanguage::English;
  // A manifest that cannot be read, or is missing, counts as giving no answer. Detection then goes
  // on to the folders instead of failing, since this function has no way to return an error.
  if (auto manifest = read_json_object_file(root, kManifest); manifest && *manifest) {
    if (auto layout = layout_from_manifest(**manifest)) return *layout;
  }
  // The Chinese names are tried first and one hit is enough. A project holding both "目标资产" and
  // "source-videos" is therefore treated as Chinese, whatever the fallback says.
  for (std::string_view folder : {"原视频", "目标资产", "目标分镜"})
    if (entry_exists(root, folder)) return false;
  for (std::string_view folder : {"source-videos", "target-assets", "target-storyboards"})
    if (entry_exists(root, folder)) return true;
  return fallback;
}

Status ensure_redraw_workspace(const fs::path& project_root, const std::optional<std::string>& project_name,
                               const projects::WorkflowBinding& binding, bool created_by_app,
                               std::string_view path_language) {
  const fs::path root = MV_TRY(projects::canonicalize_path(project_root));
  MV_TRY(base::make_folder_within(root, ".mirevak"));

  // Without a list, the workflow's own skill path becomes the only entry, and it is taken as it
  // stands; only a given list is normalized.
  const std::vector<std::string> skills = binding.skillPaths.empty()
                                              ? std::vector<std::string>{binding.workflowSkillPath}
                                              : projects::normalize_skill_paths(binding.skillPaths);
  std::vector<std::string> created;
  // Localization is ruled out before the redraw test, so a binding that satisfies both still gets
  // just the generic manifest. No migration runs and no working folders are made on this path.
  if (projects::is_drama_localization_project_type(binding.projectType) ||
      projects::is_legacy_localization_skill_path(binding.workflowSkillPath) ||
      !projects::is_redraw_project_binding(binding.projectType, binding.workflowSkillPath, skills)) {
    return write_json_if_absent(root, kManifest, generic_manifest(project_name, binding, skills), created);
  }

  // The order matters. Migration comes before detection because it can turn "原片" into "原视频", one
  // of the names detection looks for. Detection comes before folder creation, since freshly made
  // folders would otherwise count as evidence of a layout. The manifest is updated last, so a
  // failed move returns with the old structure id still stored and the next call tries the
  // migration again.
  if (MV_TRY(needs_migration(root))) MV_TRY(migrate_redraw_legacy_folders(root));
  const bool english = detect_redraw_path_language(root, path_language);
  MV_TRY(create_redraw_directories(root, english));
  MV_TRY(write_redraw_project_manifest(root, project_name, created_by_app, english));
  // An existing capabilities document is left alone, so a new clock reading does not cause a
  // rewrite.
  return write_json_if_absent(root, kCapabilities, contracts::capability_services(base::system_clock().now()), created);
}

Json to_json(const RedrawWorkspaceResult& result) {
  Json out = Json::object();
  out["manifestPath"] = result.manifestPath;
  out["capabilitiesPath"] = result.capabilitiesPath;
  out["directories"] = result.directories;
  out["createdDirectories"] = result.createdDirectories;
  out["createdFiles"] = result.createdFiles;
  return out;
}

namespace {

// Whether the application itself made the project folder.
Result<bool> created_by_app(const fs::path& root) {
  constexpr std::string_view kMarker = ".mirevak/project_creation.json";
  const auto status = MV_TRY(base::entry_status_within(root, kMarker));
  // The status describes the entry itself, so a link or a folder in the marker's place counts as
  // no marker.
  if (!status || !S_ISREG(status->st_mode)) return false;
  const auto text = MV_TRY(read_project_document(root, kMarker));
  if (!text) return false;
  const Json doc = MV_TRY(parse_document(*text, std::string(kMarker)));
  if (!doc.is_object()) return false;
  // Both members have to match: version 1 with another origin, or with none, gives false. Wrong
  // content is simply a no, whereas text that does not parse was already returned as an error.
  auto version = doc.find("schemaVersion");
  auto origin = doc.find("origin");
  return version != doc.end() && origin != doc.end() && json::deep_equal(*version, Json(1)) &&
         json::deep_equal(*origin, Json("mirevakvorn_project_create"));
}

}  // namespace

Result<RedrawWorkspaceResult> ensure_redraw_workspace_for_project(const projects::ProjectServices& services,
                                                                  const store::Database& database,
                                                                  std::string_view project_id,
                                                                  const std::optional<std::string>& project_name,
                                                                  std::string_view ui_language) {
  const fs::path stored_root = MV_TRY(projects::load_project_in_store(services, database, project_id));
  const bool by_app = MV_TRY(created_by_app(stored_root));
  const fs::path root = MV_TRY(projects::canonicalize_path(stored_root));
  const bool english = detect_redraw_path_language(root, ui_language);

  RedrawWorkspaceResult result;
  // What is missing has to be noted before the workspace is prepared, because afterwards the new
  // entries could not be told from the old ones. Anything standing at the path counts as present,
  // so a file in a folder's place is not listed as created.
  for (std::string_view row : redraw_workspace_folders(english)) {
    result.directories.emplace_back(row);
    if (!MV_TRY(base::entry_status_within(root, row))) result.createdDirectories.emplace_back(row);
  }
  for (std::string_view document : {kManifest, kCapabilities}) {
    if (!MV_TRY(base::entry_status_within(root, document))) result.createdFiles.emplace_back(document);
  }
  // This fixed binding stands in for the project's own, so the call takes the redraw path even for
  // a project bound to another workflow.
  const projects::WorkflowBinding redraw{"redraw", "转绘视频", "redraw/SKILL.md", {"redraw/SKILL.md"}};
  MV_TRY(ensure_redraw_workspace(root, project_name, redraw, by_app, english ? "en-US" : "zh-CN"));
  return result;
}

}  // namespace mirevak::workflows

/*
 * Sets up a drama project's folder and can be run again on an existing one. The root is
 * canonicalized and the layout language settled first, because the folder rows and most default
 * documents depend on that choice. Missing folders are then made, missing documents written, and
 * finally the existing documents refreshed. The first step that fails ends the call with its
 * error, and what was made before it stays on disk for the next call to find.
 */
#include "workflows/drama_workspace.h"

#include <array>
#include <system_error>

#include "base/files_within.h"
#include "base/time.h"
#include "contracts/capabilities.h"
#include "contracts/drama_manifest.h"
#include "contracts/drama_workbench.h"
#include "projects/path_tables.h"
#include "projects/project_paths.h"
#include "workflows/capabilities_merge.h"
#include "workflows/drama_documents.h"
#include "workflows/json_documents.h"
#include "workflows/layout_detection.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

namespace {

// One folder under both layouts; rows that read the same in both columns do not depend on the
// language.
struct FolderRow {
  std::string_view chinese, english;
};

// A parent stands before its children in both columns, so it is checked, created and reported on
// its own before anything inside it. The size is spelled out: an extra row without a new count
// fails to compile, while a removed one would leave an empty name at the end.
constexpr std::array<FolderRow, 37> kDramaFolders = {{
    {".mirevak", ".mirevak"},
    {".mirevak/logs", ".mirevak/logs"},
    {".mirevak/db", ".mirevak/db"},
    {".mirevak/runs", ".mirevak/runs"},
    {".mirevak/runs/free_video_refs", ".mirevak/runs/free_video_refs"},
    {".mirevak/runs/scene_groups", ".mirevak/runs/scene_groups"},
    {".mirevak/runs/supplement_refs", ".mirevak/runs/supplement_refs"},
    {".mirevak/runs/video_groups", ".mirevak/runs/video_groups"},
    {".mirevak/runs/last_frames", ".mirevak/runs/last_frames"},
    {".mirevak/cache", ".mirevak/cache"},
    {".mirevak/tmp", ".mirevak/tmp"},
    {".mirevak/workbench-history", ".mirevak/workbench-history"},
    {".mirevak/uploads", ".mirevak/uploads"},
    {"剧本", "screenplay"},
    {"剧本/原剧本", "screenplay/source"},
    {"资产", "assets"},
    {"资产/角色", "assets/characters"},
    {"资产/角色/多视图", "assets/characters/turnarounds"},
    {"资产/角色/视频参考", "assets/characters/reference-videos"},
    {"资产/角色/音色", "assets/characters/voices"},
    {"资产/旁白", "assets/narrator"},
    {"资产/旁白/音色", "assets/narrator/voices"},
    {"资产/场景", "assets/scenes"},
    {"资产/道具", "assets/props"},
    {"资产/换装", "assets/wardrobe"},
    {"分镜", "storyboards"},
    {"视频片段", "video-clips"},
    {"视频片段/分组方案", "video-clips/grouping-plans"},
    {"视频片段/视频提示词", "video-clips/video-prompts"},
    {"视频片段/视频", "video-clips/videos"},
    {"视频片段/视频/history", "video-clips/videos/history"},
    {"补镜头", "pickup-shots"},
    {"自由生成", "free-generation"},
    {"合成", "final"},
    {"合成/封面", "final/covers"},
    {"合成/字幕", "final/subtitles"},
    {"合成/音频", "final/audio"},
}};

// An unreadable document, a missing one and one that is not a JSON object all give no answer here,
// so detection moves on to the folders instead of failing.
std::optional<bool> layout_from_metadata(const fs::path& root) {
  auto doc = read_json_object_file(root, kDramaMetadataPath);
  if (!doc || !*doc) return std::nullopt;
  return layout_declared_by(**doc, {{"剧本/", "资产/", "分镜/"}, {"screenplay/", "storyboards/", "video-clips/"}});
}

}  // namespace

// The views point at string literals, so they stay valid after the vector is gone.
std::vector<std::string_view> drama_workspace_folders(bool english) {
  std::vector<std::string_view> rows;
  rows.reserve(kDramaFolders.size());
  for (const FolderRow& row : kDramaFolders) rows.push_back(english ? row.english : row.chinese);
  return rows;
}

bool detect_drama_path_language(const fs::path& root, std::string_view fallback_language) {
  // A language that is not recognised compares unequal to English and therefore means the Chinese
  // layout.
  const bool fallback = projects::parse_path_language(fallback_language) == projects::PathLanguage::English;
  if (auto layout = layout_from_metadata(root)) return *layout;
  // Chinese names are tried first, so a project holding both "剧本" and "screenplay" counts as
  // Chinese. A lone "assets" folder is in neither list and leaves the decision to the fallback.
  for (std::string_view folder : {"剧本", "资产", "分镜"})
    if (entry_exists(root, folder)) return false;
  for (std::string_view folder : {"screenplay", "storyboards", "video-clips"})
    if (entry_exists(root, folder)) return true;
  return fallback;
}

Json to_json(const DramaWorkspaceResult& result) {
  Json out = Json::object();
  out["projectMetadataPath"] = kDramaMetadataPath;
  out["artifactIndexPath"] = ".mirevak/artifacts.json";
  out["workbenchPath"] = ".mirevak/workbench.json";
  out["uploadsDir"] = ".mirevak/uploads";
  out["directories"] = result.directories;
  out["createdDirectories"] = result.createdDirectories;
  out["createdFiles"] = result.createdFiles;
  return out;
}

Result<DramaWorkspaceResult> ensure_drama_workspace(const fs::path& project_root,
                                                    const std::optional<std::string>& project_name,
                                                    std::string_view ui_language) {
  const fs::path root = MV_TRY(projects::canonicalize_path(project_root));
  // Must run before any folder is made, since the new folders would themselves answer the
  // question. For an empty root and "en-US", neither metadata nor folders decide, so the fallback
  // gives true and the English column is used.
  const bool english = detect_drama_path_language(root, ui_language);

  DramaWorkspaceResult result;
  for (std::string_view row : drama_workspace_folders(english)) {
    // Lists the whole layout, while `createdDirectories` gets only the rows this call made.
    result.directories.emplace_back(row);
    if (entry_exists(root, row)) continue;
    MV_TRY(base::make_folder_within(root, row));
    result.createdDirectories.emplace_back(row);
  }

  auto& created = result.createdFiles;
  // Creation comes before the refresh below, which leaves a missing document alone.
  MV_TRY(write_json_if_absent(root, kDramaMetadataPath, drama_project_metadata(project_name, english), created));
  MV_TRY(write_json_if_absent(root, ".mirevak/artifacts.json", drama_artifact_index(), created));
  MV_TRY(write_json_if_absent(root, ".mirevak/capabilities.json",
                              contracts::default_capabilities(base::system_clock().now()), created));
  MV_TRY(write_json_if_absent(root, kDramaManifestPath, contracts::drama_project_manifest(project_name, english),
                              created));
  MV_TRY(
      write_json_if_absent(root, ".mirevak/workbench.json", contracts::drama_workbench_definition(english), created));
  MV_TRY(write_json_if_absent(root, ".mirevak/uploads/index.json", drama_uploads_index(), created));
  MV_TRY(write_agent_context_if_absent(root, drama_agent_context_text(project_name, english), created));

  MV_TRY(refresh_drama_project_document(root, kDramaMetadataPath, english));
  MV_TRY(refresh_drama_project_document(root, kDramaManifestPath, english));
  MV_TRY(merge_default_drama_capabilities(root));
  MV_TRY(ensure_structure_reference_section(root));
  return result;
}

}  // namespace mirevak::workflows

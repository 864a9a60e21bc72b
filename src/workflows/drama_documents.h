#pragma once
// The documents a drama project's hidden folder holds besides the manifest,
// the capabilities and the workbench: the project metadata with its
// production settings, the artifact and uploads indexes, and the agent
// context, together with the refresh that keeps existing ones current.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace mirevak::workflows {

inline constexpr std::string_view kDramaMetadataPath = ".mirevak/project.json";
inline constexpr std::string_view kDramaManifestPath = ".mirevak/project_manifest.json";
inline constexpr std::string_view kAgentContextPath = ".mirevak/agent_context.md";

// The production settings of a new project, and the ones an older project
// without settings receives (story-driven narration chosen).
Json default_project_config();
Json backfill_project_config();

// Brings an older configuration to the narrative-mode schema; whether it
// changed anything.
bool migrate_narrative_mode(Json& config);

// ".mirevak/project.json" of a new project.
Json drama_project_metadata(const std::optional<std::string>& project_name, bool english);
Json drama_artifact_index();
Json drama_uploads_index();

// The agent context of a new project, in the project's layout.
std::string drama_agent_context_text(const std::optional<std::string>& project_name, bool english);

Status write_agent_context_if_absent(const std::filesystem::path& root, const std::string& text,
                                     std::vector<std::string>& created);

// Appends the workflow contract section to an agent context that does not
// name the structure reference yet.
Status ensure_structure_reference_section(const std::filesystem::path& root);

// Brings the workflow binding, structure contract and, for the metadata,
// the settings and path tables (for the manifest, its script part) of an
// existing document up to date; rewrites it only when something changed.
// A missing, unparsable or non-object document is left alone.
Status refresh_drama_project_document(const std::filesystem::path& root, std::string_view relative, bool english);

}  // namespace mirevak::workflows

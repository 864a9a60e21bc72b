#pragma once
// Brings a project document the agent is about to read up to date with the
// workflow of the turn: its identity, skill path and structure contract
// and, in the manifest, the workflow's current script contract. The text
// handed back is what the agent sees; nothing is written to the project.

#include <optional>
#include <string>

namespace mirevak::workflows {

enum class ProjectDocumentKind { Manifest, ProjectFile };

// The document text unchanged when no workflow applies, when it is not a
// JSON object or when it already holds every value; otherwise the completed
// document in pretty form with one trailing line feed. None stays none.
std::optional<std::string> project_structure_context(std::optional<std::string> document,
                                                     const std::optional<std::string>& skill_path,
                                                     ProjectDocumentKind kind, bool english_ui);

}  // namespace mirevak::workflows

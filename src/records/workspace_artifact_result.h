#pragma once
// What the workspace file saver script prints when it has saved a workflow
// artifact, and the command's answer built from it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace mirevak::records {

struct WorkspaceArtifactScriptResult {
  bool ok = false;
  std::string status;  // "saved" or "requires_confirmation" for the command
  std::string artifactKind;
  std::string workflow;
  std::string episode;
  std::string outputPath;
  std::string storyboardPath;
  std::optional<std::string> tracePath;
  std::optional<std::string> invalidationPath;
  bool unchanged = false;
  std::vector<std::string> existingVideoPaths;
  std::vector<std::string> invalidatedArtifacts;
  std::vector<std::string> archivedPaths;
};

// The two paths are defaulted rather than optional so that an array that
// stops after `storyboardPath` gives them none and then fails at
// `unchanged`; null still reads as none.
template <>
struct RecordInfo<WorkspaceArtifactScriptResult> {
  using T = WorkspaceArtifactScriptResult;
  static constexpr std::string_view name = "WorkspaceArtifactScriptResult";
  static constexpr auto fields = std::tuple{
      required("ok", &T::ok),
      required("status", &T::status),
      required("artifactKind", &T::artifactKind),
      required("workflow", &T::workflow),
      required("episode", &T::episode),
      required("outputPath", &T::outputPath),
      required("storyboardPath", &T::storyboardPath),
      defaulted("tracePath", &T::tracePath),
      defaulted("invalidationPath", &T::invalidationPath),
      required("unchanged", &T::unchanged),
      defaulted("existingVideoPaths", &T::existingVideoPaths),
      defaulted("invalidatedArtifacts", &T::invalidatedArtifacts),
      defaulted("archivedPaths", &T::archivedPaths),
  };
};

// The answer of the save command: the thirteen keys (paths as null when
// none), then `file`, the saved file's record or null.
Json workspace_artifact_answer(const WorkspaceArtifactScriptResult& result, Json file);

}  // namespace mirevak::records

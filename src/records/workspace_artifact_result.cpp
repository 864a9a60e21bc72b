/*
 * Turns a script result into the save command's answer by adding `file`.
 */
#include "records/workspace_artifact_result.h"

namespace mirevak::records {

Json workspace_artifact_answer(const WorkspaceArtifactScriptResult& result, Json file) {
  Json answer = to_json(result);
  answer["file"] = std::move(file);
  return answer;
}

}  // namespace mirevak::records

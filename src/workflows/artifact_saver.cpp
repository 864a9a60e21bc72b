/*
 * Builds the JSON request for saving a workspace file and runs the saver script with it, turning
 * the printed answer into a typed result. workspace_save_request has to come first: it holds the
 * path check, and save_workspace_artifact passes on the request as it is given. The two share no
 * state.
 */
#include "workflows/artifact_saver.h"
#include "base/cause.h"

#include "base/checked_join.h"
#include "base/text.h"
#include "projects/project_paths.h"
#include "workflows/skill_scripts.h"
#include "workflows/workflow_refusals.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

Result<Json> workspace_save_request(const fs::path& project_root, const std::string& path, const std::string& content,
                                    const std::string& base_content, bool confirm_video_impact) {
  // Called only for its refusal; the joined path is dropped, because the script gets the relative
  // text.
  MV_TRY(base::checked_join_for_reading(project_root, path));
  Json request = Json::object();
  request["projectRoot"] = projects::path_text(project_root);
  request["outputPath"] = base::normalize_relative_path(path);
  request["content"] = content;
  request["baseContent"] = base_content;
  request["confirmVideoImpact"] = confirm_video_impact;
  request["actor"] = "user";
  return request;
}

Result<records::WorkspaceArtifactScriptResult> save_workspace_artifact(const fs::path& project_root,
                                                                       const fs::path& script, const Json& request,
                                                                       const fs::path& node_program) {
  const fs::path root = MV_TRY(projects::canonicalize_path(project_root));
  // The request travels over standard input, so the size of an edited file is not bound by the
  // limit on command-line arguments.
  auto run = node_script_run(node_program, script, {"--stdin"}, root);
  run.input = json::dump_compact(request);
  auto output = platform::run_to_end(run);
  if (!output) return fail(AppError::message(base::with_cause(kSaverStartFailedText, output.error().display())));

  if (!base::is_valid_utf8(output->out)) return fail(AppError::message(std::string(kSaverOutputNotUtf8Text)));
  const std::string err = trimmed_output(output->err);
  const std::string out = trimmed_output(output->out);
  // A non-zero exit fails even if valid JSON was printed. What the script wrote to stderr becomes
  // the message as it stands, and the exit code is named only when stderr is blank.
  if (output->exit_code != 0) {
    if (!err.empty()) return fail(AppError::message(err));
    return fail(AppError::message(base::with_cause(kSaverAbortedText, exit_code_text(*output))));
  }
  auto result = records::from_text<records::WorkspaceArtifactScriptResult>(out);
  if (!result) {
    return fail(AppError::message(base::with_cause(kSaverBadJsonText, result.error().text()) + "\nstdout:\n" + out +
                                  "\nstderr:\n" + err));
  }
  // "requires_confirmation" comes back as a success, so the caller has to look at the status
  // before taking the file as saved.
  if (result->status != "saved" && result->status != "requires_confirmation")
    return fail(AppError::message(base::with_cause(kSaverUnknownStatusText, result->status)));
  return std::move(*result);
}

}  // namespace mirevak::workflows

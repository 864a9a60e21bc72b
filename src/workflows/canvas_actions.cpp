/*
 * Carries out one canvas action as a script run with a private input file.
 * run_canvas_action_script resolves the project root, has create_input_file write the file under a
 * name built from the time and the sanitised action, and removes it once the script has ended. The
 * printed JSON is then parsed and weighed against the exit code. The only state that outlives a
 * call is the sequence counter for clashing file names.
 */
#include "workflows/canvas_actions.h"
#include "base/cause.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "base/files_within.h"
#include "base/text.h"
#include "projects/project_paths.h"
#include "workflows/skill_scripts.h"
#include "workflows/workflow_refusals.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

namespace {

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// A fresh input file for this run. Runs of one action within the same
// millisecond get a sequence number, so they never read each other's input.
Result<std::string> create_input_file(const base::FolderWithin& folder, const std::string& action,
                                      const Json& payload) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count, which would put a "-" in front of the file
  // name.
  if (now.count() < 0) return fail(AppError::message("second time provided was later than self"));
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  Json input = Json::object();
  input["action"] = action;
  input["payload"] = payload;
  const std::string text = json::dump_pretty(input);
  // The action "generate-narrator-voice" at 1700000000123 ms gives
  // "1700000000123-generate-narrator-voice". Sanitising also removes "/" and ".", so an action's
  // text cannot lead out of the folder.
  const std::string stem = std::to_string(millis) + "-" + sanitized_action_name(action);
  // Shared by all calls in the process and never reset, so the first clash may well get "-7"
  // instead of "-1". It is atomic because runs may overlap on different threads.
  static std::atomic<unsigned> sequence{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = attempt == 0 ? stem + ".json" : stem + "-" + std::to_string(++sequence) + ".json";
    // An error ends the attempt at once; a plain false means the name is taken, and the next round
    // tries another.
    auto made = base::create_new_file_at(folder.fd.get(), name, folder.path / name, text, 0600);
    if (!made) return fail(AppError::message(base::with_cause(kCanvasInputFailedText, made.error().display())));
    if (*made) return name;
  }
  return fail(AppError::message(base::with_cause(kCanvasInputFailedText, system_text(EEXIST))));
}

}  // namespace

std::string sanitized_action_name(std::string_view action) {
  std::string out;
  // "a b/é" becomes "a-b--": the space, the slash and the two-byte "é" give one "-" each. The cast
  // to unsigned char matters, as isalnum is undefined for negative values other than EOF.
  for (std::size_t i = 0; i < action.size();) {
    const unsigned char c = static_cast<unsigned char>(action[i]);
    if (c < 0x80) {
      out += std::isalnum(c) || c == '_' ? static_cast<char>(c) : '-';
      ++i;
      continue;
    }
    // One "-" for each non-ASCII character: skip its continuation bytes.
    out += '-';
    ++i;
    while (i < action.size() && (static_cast<unsigned char>(action[i]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

Result<records::RedrawCanvasActionResult> run_canvas_action_script(
    const fs::path& project_root, const fs::path& script, const std::string& action, const Json& payload,
    const fs::path& node_program, const std::vector<std::pair<std::string, std::string>>& extra_env) {
  const fs::path root = MV_TRY(projects::canonicalize_path(project_root));
  auto folder = base::make_folder_within(root, ".mirevak/tmp/redraw-canvas-actions");
  if (!folder) return fail(AppError::message(base::with_cause(kCanvasTempFolderFailedText, folder.error().display())));
  // The bare name is kept beside the full path because the removal after the run goes through the
  // folder's open descriptor.
  const std::string input_name = MV_TRY(create_input_file(*folder, action, payload));
  const fs::path input = folder->path / input_name;

  auto run = node_script_run(node_program, script,
                             {"--project-root", root.string(), "--action", action, "--input-json", input.string()},
                             root, extra_env);
  auto output = platform::run_to_end(run);
  if (!output) return fail(AppError::message(base::with_cause(kCanvasRunFailedText, output.error().display())));
  ::unlinkat(folder->fd.get(), input_name.c_str(), 0);

  if (!base::is_valid_utf8(output->out)) return fail(AppError::message(std::string(kCanvasOutputNotUtf8Text)));
  const std::string err = trimmed_output(output->err);
  const std::string out = trimmed_output(output->out);
  // Parsed before the exit code is looked at, because a failing script may still print a result
  // that explains the failure.
  auto result = records::from_text<records::RedrawCanvasActionResult>(out);
  if (!result) {
    return fail(AppError::message(base::with_cause(kCanvasBadJsonText, result.error().text()) + "\nstdout:\n" + out +
                                  "\nstderr:\n" + err));
  }
  // Only the contradiction is refused: a non-zero exit together with ok. A result with ok false is
  // returned whatever the exit code, so callers have to test ok themselves.
  if (output->exit_code != 0 && result->ok) {
    return fail(AppError::message(std::string(kCanvasAbortedButOkText) + ": status=" + exit_code_text(*output) +
                                  " stderr=" + err));
  }
  return std::move(*result);
}

}  // namespace mirevak::workflows

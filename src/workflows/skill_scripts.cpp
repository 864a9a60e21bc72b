/*
 * Locates a skill script, picks the Node program and builds the child run that joins the two.
 * Callers combine script_missing_head with find_skill_script for the refusal text, then
 * resolve_node_program with node_script_run for the run itself. Once the child has ended,
 * exit_code_text and trimmed_output turn its result into text. Nothing here starts a process or
 * keeps state.
 */
#include "workflows/skill_scripts.h"

#include <sys/stat.h>

#include <cstdlib>

#include "base/text.h"
#include "projects/project_paths.h"
#include "workflows/workflow_refusals.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;

Result<fs::path> find_skill_script(const std::optional<fs::path>& resource_dir, std::string_view relative,
                                   std::string_view failure_head) {
  // Stays empty without a resource folder, so the refusal then ends after its line break.
  std::string checked;
  if (resource_dir) {
    // `relative` must not start with a slash: joining an absolute path would replace the resource
    // folder instead of extending it.
    const fs::path candidate = *resource_dir / fs::path(std::string(relative));
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
    checked = projects::path_text(candidate);
  }
  return fail(AppError::message(std::string(failure_head) + "\n" + checked));
}

// Ends in a colon without a line break, because find_skill_script adds the break and the checked
// path.
std::string script_missing_head(std::string_view missing, std::string_view relative) {
  return std::string(missing) + ": " + std::string(relative) + "\n" + std::string(kSearchedText) + ":";
}

fs::path resolve_node_program(const std::optional<fs::path>& node_bin_dir) {
  if (node_bin_dir) {
    fs::path candidate = *node_bin_dir / "node";
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) == 0) return candidate;
  }
  return "node";
}

std::string prepend_to_path_env(const fs::path& folder) {
  std::string value = folder.string();
  if (const char* path = std::getenv("PATH")) {
    value += ':';
    value += path;
  }
  return value;
}

platform::ChildRun node_script_run(const fs::path& node_program, const fs::path& script, std::vector<std::string> args,
                                   const fs::path& project_root,
                                   const std::vector<std::pair<std::string, std::string>>& extra) {
  platform::ChildRun run;
  run.program = node_program;
  // A bare name is looked up on PATH; one not found is left for the start to report.
  if (!node_program.has_parent_path()) {
    if (auto found = platform::find_program_on_path(node_program.string())) run.program = *found;
  }
  run.args.push_back(script.string());
  for (std::string& arg : args) run.args.push_back(std::move(arg));
  run.working_dir = project_root;
  // Tests the program as passed in, not the one found above: "/r/bin/node" puts "/r/bin:" before
  // PATH, while a bare "node" leaves PATH alone even when it was found there.
  if (node_program.has_parent_path()) run.env.emplace_back("PATH", prepend_to_path_env(node_program.parent_path()));
  run.env.insert(run.env.end(), extra.begin(), extra.end());
  return run;
}

std::string exit_code_text(const platform::ChildOutput& output) {
  return output.exit_code ? "Some(" + std::to_string(*output.exit_code) + ")" : std::string("None");
}

std::string trimmed_output(std::string_view bytes) {
  const std::string text = base::lossy_utf8(bytes);
  return std::string(base::trim_unicode(text));
}

}  // namespace mirevak::workflows

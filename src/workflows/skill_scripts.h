#pragma once
// Running the Node scripts of the installed agent skills for the workflow
// commands: where a script is looked up, which Node program runs it and
// which PATH it sees, and the checks every script's answer goes through.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/child_run.h"

namespace mirevak::workflows {

// The script at `relative` ("agent-skills/redraw/scripts/x.mjs") of the
// application's resource folder, and nowhere else: a file of that name in
// the working folder or a parent folder is never run, since the scripts get
// the member's keys. Otherwise the Message `failure_head`, a line break and
// the checked path.
Result<std::filesystem::path> find_skill_script(const std::optional<std::filesystem::path>& resource_dir,
                                                std::string_view relative, std::string_view failure_head);

// The head of a refusal for a script not found: `missing` (a text of
// workflow_refusals.h), the script, and the words before the checked path.
std::string script_missing_head(std::string_view missing, std::string_view relative);

// The Node program in `node_bin_dir` (the managed runtime's, else the one
// found on PATH) when it is there, else the bare name "node".
std::filesystem::path resolve_node_program(const std::optional<std::filesystem::path>& node_bin_dir);

// `folder` followed by our PATH's entries.
std::string prepend_to_path_env(const std::filesystem::path& folder);

// A script run: `node <script> <args...>` in the project folder, with our
// environment, `extra` variables and PATH led by the Node program's folder.
platform::ChildRun node_script_run(const std::filesystem::path& node_program, const std::filesystem::path& script,
                                   std::vector<std::string> args, const std::filesystem::path& project_root,
                                   const std::vector<std::pair<std::string, std::string>>& extra = {});

// "Some(<code>)" for an exit code, "None" for a child ended by a signal.
std::string exit_code_text(const platform::ChildOutput& output);

// Output decoded as UTF-8 with bad sequences replaced, white space trimmed.
std::string trimmed_output(std::string_view bytes);

}  // namespace mirevak::workflows

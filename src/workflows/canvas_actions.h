#pragma once
// Canvas actions: the drama asset canvas and the redraw canvas change a
// project through named actions that a skill script carries out. One run
// hands the script the action and its payload in a file and reads the
// result the script prints.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "records/canvas_action_result.h"

namespace mirevak::workflows {

inline constexpr std::string_view kDramaCanvasScript = "agent-skills/drama-gen/scripts/drama-canvas-action.mjs";
inline constexpr std::string_view kRedrawCanvasScript = "agent-skills/redraw/scripts/redraw-canvas-action.mjs";
inline constexpr std::string_view kNarratorVoiceAction = "generate-narrator-voice";

// The input file's name part for an action: ASCII letters, digits and "_"
// kept, every other character "-".
std::string sanitized_action_name(std::string_view action);

// `extra_env` is given to the script besides our own environment (the
// member's keys, only for the narrator voice action). Failures are
// Messages with the texts the page shows.
Result<records::RedrawCanvasActionResult> run_canvas_action_script(
    const std::filesystem::path& project_root, const std::filesystem::path& script, const std::string& action,
    const Json& payload, const std::filesystem::path& node_program,
    const std::vector<std::pair<std::string, std::string>>& extra_env);

}  // namespace mirevak::workflows

#pragma once
// A chat message's attachments in the prompt: every attachment becomes one
// reference line with a short handle ("@image1"), and image files inside
// the project become image inputs of the turn (converted to a PNG copy in
// the project's image cache when the model cannot take them as they are).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "records/turn_inputs.h"

namespace mirevak::agent {

using records::CodexChatAttachment;

inline constexpr std::string_view kMediaReferencesHeader =
    "Attached media references (image inputs are also sent to the model; use these stable references when mapping "
    "user instructions to files):";

// png, jpg, jpeg, webp or gif, ASCII letter case ignored.
bool is_codex_image_path(std::string_view path);

// "- @{kind}{n} {name}: {shown path}{suffix}" per attachment, joined by line
// feeds; the numbering starts afresh with every call.
std::string render_attachment_list(const std::vector<CodexChatAttachment>& attachments);

// The prompt followed by the block of media references (unchanged without
// attachments or when it already holds the block).
std::string render_media_references(std::string_view prompt, const std::vector<CodexChatAttachment>& attachments);

// The "localImage" input items of the image attachments, in order; the
// first failure's text ends the list.
Result<std::vector<Json>> cache_image_attachment(const std::filesystem::path& project_dir,
                                                 const std::vector<CodexChatAttachment>& attachments);

}  // namespace mirevak::agent

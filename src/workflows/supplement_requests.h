#pragma once
// The checks a supplement-shot request passes before its task is
// registered. Failures are Messages with the texts the page shows.

#include <filesystem>
#include <string>

#include "base/error.h"
#include "records/supplement_task.h"

namespace mirevak::workflows {

// The project's folder for supplement outputs ("paths"."supplements" of its
// manifest when that lies within the project), else "补镜头".
std::string supplement_output_directory(const std::filesystem::path& root);

// `root` is the canonical project folder. The first failing rule answers.
Status validate_supplement_task_request(const std::filesystem::path& root,
                                        const records::StartSupplementTaskRequest& request);

// Models that take no video references get none: their video references
// (which the user confirmed) are left out of the task.
records::StartSupplementTaskRequest drop_unsupported_video_references(records::StartSupplementTaskRequest request);

}  // namespace mirevak::workflows

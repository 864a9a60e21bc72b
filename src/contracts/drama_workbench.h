#pragma once
// The default workbench definition of a drama project
// (".mirevak/workbench.json"): the sections the workbench view groups the
// project's files into, and what an editor may change.

#include "base/json.h"

namespace mirevak::contracts {

// `english` is the project's path language ("en-US" true, "zh-CN" false);
// it chooses the texts and, through the drama path table, the folders.
Json drama_workbench_definition(bool english);

}  // namespace mirevak::contracts

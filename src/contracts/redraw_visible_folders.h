#pragma once
// The folders a redraw project keeps at its top level for the user, each
// with what it holds, in the project's path language.

#include "base/json.h"

namespace mirevak::contracts {

// The seven entries stored as a redraw manifest's "visibleFolders":
// [{path, meaning}], English or Chinese names and texts.
Json redraw_visible_folders(bool english);

// The eight-entry form of the agent's context: adds the pickup-shots folder
// before "final" and words the Chinese target-storyboards entry shorter.
Json redraw_context_visible_folders(bool english);

}  // namespace mirevak::contracts

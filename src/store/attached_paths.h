#pragma once
// What the user attached to their messages from outside any project: the
// absolute paths their attachments name, as the messages keep them.

#include <string>
#include <vector>

#include "base/error.h"
#include "store/database.h"

namespace mirevak::store {

struct AttachedPath {
  std::string path;  // absolute, as the attachment names it
  bool is_directory = false;
};

// The absolute paths of every attachment of the user's messages: its
// "externalPath", else its "path" (a path relative to the project is inside
// it and not listed), with whether it was attached as a folder.
Result<std::vector<AttachedPath>> list_attached_paths(const Database& database);

}  // namespace mirevak::store

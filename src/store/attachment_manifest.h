#pragma once
// Older versions kept the files attached to chat messages in a manifest in
// each project folder (".mirevak/uploads/attachment_manifest.json"); the
// current one keeps them in the message's metadata under "attachments".
// The manifests are only read, never changed.

#include "base/error.h"
#include "store/connection.h"

namespace mirevak::store {

inline constexpr const char* kAttachmentManifestPath = ".mirevak/uploads/attachment_manifest.json";

// Copies each project's manifest entries into the metadata of the user
// messages they belong to, unless a message already lists attachments.
// Unreadable or malformed manifests are logged and skipped; SQL failures end
// the step. Each update stands on its own (no transaction).
Status migrate_attachment_manifests(Connection& connection);

}  // namespace mirevak::store

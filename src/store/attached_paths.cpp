/*
 * Collects absolute paths from the attachments stored in user messages. The query narrows the rows
 * by a plain text match, and the JSON of each remaining row is then parsed and checked step by
 * step, so metadata of another shape contributes nothing instead of failing the listing. A path
 * attached twice is listed twice.
 */
#include "store/attached_paths.h"

#include <string_view>

#include "store/attachment_fields.h"
#include "store/connection.h"
#include "store/message_metadata.h"

namespace mirevak::store {

namespace {

// The attached paths one message's metadata names.
std::vector<AttachedPath> attached_in(std::string_view metadata_json) {
  std::vector<AttachedPath> found;
  const auto metadata = parse_message_metadata(metadata_json);
  if (!metadata || !metadata->is_object()) return found;
  const auto attachments = metadata->find("attachments");
  if (attachments == metadata->end() || !attachments->is_array()) return found;
  for (const Json& attachment : *attachments) {
    auto path = first_text_field(attachment, {"externalPath", "path"});
    // A relative externalPath drops the attachment without a look at its path, because
    // first_text_field stops at the first text that is not blank; a blank externalPath does fall
    // through to path.
    if (!path || !path->starts_with('/')) continue;
    const auto folder = attachment.find("isDirectory");
    const bool is_directory = folder != attachment.end() && folder->is_boolean() && folder->get<bool>();
    found.push_back({std::move(*path), is_directory});
  }
  return found;
}

}  // namespace

Result<std::vector<AttachedPath>> list_attached_paths(const Database& database) {
  auto connection = MV_TRY(open_connection(database));
  std::vector<AttachedPath> all;
  // Each row is looked at as it is read; only what it names is kept.
  MV_TRY(connection.query_all(
      "SELECT metadata_json FROM messages WHERE role = 'user' AND instr(metadata_json, 'attachments') > 0",
      [&](Row& row) -> Result<bool> {
        for (auto& attached : attached_in(row.text(0))) all.push_back(std::move(attached));
        return true;
      }));
  return all;
}

}  // namespace mirevak::store

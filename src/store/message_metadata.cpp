/*
 * Parses metadata text into a JSON value and answers questions about single keys of it. Both key
 * readers share the one parse and treat its failure like a missing key, so callers get no error to
 * handle.
 */
#include "store/message_metadata.h"

#include "store/text_fields.h"

namespace mirevak::store {

std::optional<Json> parse_message_metadata(std::string_view metadata_json) {
  auto node = json::parse_node(metadata_json);
  if (!node) return std::nullopt;
  return json::to_value(*node);
}

std::optional<std::string> message_codex_task_id(const records::ProjectionMessage& message) {
  auto metadata = parse_message_metadata(message.metadataJson);
  if (!metadata || !metadata->is_object()) return std::nullopt;
  auto task = metadata->find("codexTaskId");
  // A task id of another JSON type, such as the number 7, counts as none.
  if (task == metadata->end() || !task->is_string()) return std::nullopt;
  return non_blank_text(task->get_ref<const std::string&>());
}

bool is_approval_metadata(std::string_view metadata_json) {
  auto metadata = parse_message_metadata(metadata_json);
  if (!metadata || !metadata->is_object()) return false;
  return metadata->contains("approvalResult") || metadata->contains("approvalId");
}

}  // namespace mirevak::store

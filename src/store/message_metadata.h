#pragma once
// Reading the metadata of a message. `metadata_json` is JSON text owned by
// its writers and never checked when stored, so readers are lenient: text
// that is not JSON, or JSON that is not an object, carries no keys.

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "records/chat_message.h"

namespace mirevak::store {

// The metadata as a JSON value of any kind, or none when it is not JSON.
// A key given twice keeps its last value.
std::optional<Json> parse_message_metadata(std::string_view metadata_json);

// The agent task a message belongs to: the trimmed, non-blank text under
// "codexTaskId" of its metadata object. The user message of an agent turn
// and every message the turn stores carry the same task id.
std::optional<std::string> message_codex_task_id(const records::ProjectionMessage& message);

// A user's answer to an approval request: metadata that is an object holding
// "approvalResult" or "approvalId", whatever their values.
bool is_approval_metadata(std::string_view metadata_json);

}  // namespace mirevak::store

/*
 * Builds the closing step of a turn without touching the store. One event, numbered right after
 * the last one in the projection, is applied to a copy; that copy's transcript and the assistant's
 * reply then become the messages of a store record. A status other than succeeded makes the turn
 * partial, which pauses the queue in the event, tags the kept messages and may leave out the
 * reply. Event, projection and record come back together, so the caller can store the record
 * before it publishes the event.
 */
#include "turns/final_projection.h"

#include <limits>

#include "base/text.h"
#include "turns/apply_turn_event.h"
#include "turns/projection_text.h"

namespace mirevak::turns {

namespace {

void mark_retained_partial(std::vector<records::ProjectionMessage>& messages) {
  for (auto& message : messages) {
    auto metadata = json::parse(message.metadataJson);
    // Metadata that does not parse, or parses to something other than an object, is left as it
    // was.
    if (!metadata || !metadata->is_object()) continue;
    (*metadata)["codexRetainedPartial"] = true;
    message.metadataJson = json::dump_compact(*metadata);
  }
}

}  // namespace

bool is_terminal_status(std::string_view status) {
  return status == kStatusSucceeded || status == kStatusFailed || status == kStatusCancelled ||
         status == kStatusInterrupted;
}

Result<FinalizedTurn> finalize_turn_projection(const records::TurnProjection& projection, const std::string& status,
                                               std::int64_t time_ms) {
  const bool partial = status != kStatusSucceeded;
  // Built from ids alone, so finalising the same turn again gives the same message id. Without a
  // turn id the task id stands in, as in codex-assistant-c1-t9.
  const std::string candidate =
      "codex-assistant-" + projection.conversationId + "-" + projection.turnId.value_or(projection.taskId);
  // A turn that failed keeps its error where its reply would be, so that the
  // transcript never shows a failure as silence. A stop by the user is no failure.
  std::optional<std::string> error_text;
  if ((status == kStatusFailed || status == kStatusInterrupted) && projection.errorMessage &&
      !base::is_blank(*projection.errorMessage))
    error_text = projection.errorMessage;
  std::optional<std::string> assistant_id;
  // A successful turn gets a reply message even if its text is empty; a partial one needs text or
  // an error to show.
  if (!partial || !base::is_blank(projection.assistantText) || error_text) assistant_id = candidate;
  // At the largest value the + 1 below would wrap round to 0.
  if (projection.eventSeq == std::numeric_limits<std::uint64_t>::max())
    return fail(AppError::message("Codex finalized event sequence overflow"));

  Json params = Json::object({{"status", status},
                              {"assistantMessageId", assistant_id ? Json(*assistant_id) : Json(nullptr)},
                              {"queuePaused", partial}});
  if (error_text) params["errorMessage"] = *error_text;
  TurnEvent event{projection.taskId,
                  projection.conversationId,
                  projection.eventSeq + 1,
                  {std::string(kTurnFinalizedMethod), std::move(params), Json(nullptr), time_ms}};
  records::TurnProjection final = projection;
  if (!apply_turn_event(final, event).applied())
    return fail(AppError::message("Codex finalized event could not be applied to projection"));
  // Set after the event is applied, so the status passed in wins over whatever the reducer left
  // there.
  final.status = status;
  if (partial) {
    mark_retained_partial(final.transcriptItems);
    mark_retained_partial(final.reducerState.transcriptItems);
  }

  store::CodexTurnFinalization record;
  record.task_id = final.taskId;
  record.conversation_id = final.conversationId;
  for (const auto& m : final.transcriptItems) {
    // The reply is added below under this id; keeping a transcript copy as well would store the id
    // twice.
    if (m.id == candidate) continue;
    record.messages.push_back(store::StableMessage{m.id, m.role, m.content, m.metadataJson, m.createdAt});
  }
  if (assistant_id) {
    auto created_at = millis_to_rfc3339(time_ms);
    if (!created_at) return fail(AppError::message("Codex finalized event timestamp is invalid"));
    Json metadata = Json::object({{"codexAppServer", true},
                                  {"codexTaskId", final.taskId},
                                  {"codexThreadId", final.threadId ? Json(*final.threadId) : Json(nullptr)},
                                  {"codexTurnId", final.turnId ? Json(*final.turnId) : Json(nullptr)},
                                  {"codexTerminalStatus", status},
                                  {"codexPartial", partial}});
    if (error_text) metadata["codexErrorMessage"] = *error_text;
    record.messages.push_back(store::StableMessage{*assistant_id, "assistant", final.assistantText,
                                                   json::dump_compact(metadata), *created_at});
  }
  record.status = status;
  record.projection_json = records::to_compact(final);
  record.stable_assistant_message_id = assistant_id;
  // The sequence is unsigned here but signed in the record; the cap keeps the cast from turning
  // negative.
  record.snapshot_seq = static_cast<std::int64_t>(
      std::min<std::uint64_t>(final.eventSeq, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  return FinalizedTurn{std::move(event), std::move(final), std::move(record)};
}

}  // namespace mirevak::turns

/*
 * Builds the starting projection of a turn, before events are applied.
 */
#include "records/turn_projection.h"

namespace mirevak::records {

TurnProjection new_turn_projection(const std::string& taskId, const std::string& conversationId) {
  TurnProjection p;
  p.taskId = taskId;
  p.conversationId = conversationId;
  p.status = "running";
  // Both ids are held twice, so the reducer state must repeat the projection's values.
  p.reducerState.taskId = taskId;
  p.reducerState.conversationId = conversationId;
  p.reducerState.assistantMessageId = "codex-assistant-live-" + taskId;
  return p;
}

}  // namespace mirevak::records

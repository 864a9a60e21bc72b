// The records of a supervised agent turn (kept with the bridge, which carries
// them) and the names and statuses of the turn stream.
export type {
  ApprovalRequestState,
  CodexAssistantStreamState,
  CodexTurnReducerState,
  ConversationTurnSnapshot,
  PendingMessageRecord,
  TurnEvent,
  TurnProjection,
  TurnSubmitResult,
  TurnTaskRecord,
} from "../../bridge";

export const LIVE_ASSISTANT_PREFIX = "codex-assistant-live-";
export const TURN_EVENT = "codex-turn-event";
export const TURN_STARTED = "mirevak/codex/turnStarted";
export const TURN_FINALIZED = "mirevak/codex/turnFinalized";
export const PERSISTENCE_WARNING = "mirevak/codex/persistenceWarning";
export const SERVER_REQUEST_AUTO_RESOLVED = "mirevak/codex/serverRequestAutoResolved";

export const TERMINAL_STATUSES = new Set(["succeeded", "failed", "cancelled", "interrupted"]);
export const ACTIVE_STATUSES = new Set(["queued", "starting", "running", "finalizing"]);
export const ABNORMAL_STATUSES = new Set(["cancelled", "failed", "interrupted"]);

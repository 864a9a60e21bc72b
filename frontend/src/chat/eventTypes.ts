// Older tasks and early agent builds named some events differently; every
// reader of an event type goes by the one name each has now.
const ALIASES: Record<string, string> = {
  approval_requested: "approval.requested",
  approval_resolved: "approval.resolved",
  tool_call_started: "item.tool.started",
  tool_call_completed: "item.tool.completed",
  artifact_ready: "item.artifact.ready",
  done: "turn.completed",
  error: "turn.failed",
};

/** The event type under its current name. */
export function normalEventType(type: string): string {
  return ALIASES[type] ?? type;
}

// The status line of an older task that still runs: what it is doing now,
// read from its newest activity, and since when.
import type { ProjectionMessage } from "../../bridge";
import { metadataOf, taskOfMessage } from "../turn/messageMetadata";
import { activityRowOf, type ActivityRow } from "./activityRows";
import { wordsOf } from "./rowOperations";

export type OlderTaskActivity = "thinking" | "video" | "image" | "audio" | "script" | "service";

export interface OlderTaskStatus {
  taskId: string;
  activity: OlderTaskActivity;
  startMs: number | null;
  rows: ActivityRow[];
}

const TOOL_WORDS: [OlderTaskActivity, string[]][] = [
  ["video", ["video", "ffmpeg", "kling", "seedance", "render"]],
  ["image", ["image", "picture", "cover"]],
  ["audio", ["audio", "tts", "speech", "voice"]],
  ["script", ["script", "split", "storyboard", "segment"]],
];

function toolActivity(message: ProjectionMessage): OlderTaskActivity {
  const payload = metadataOf(message).orchestratorEventPayload;
  const p = payload && typeof payload === "object" ? (payload as Record<string, unknown>) : {};
  const text = [p.name, p.command, p.toolCallId, p.inputSummary].filter((v) => typeof v === "string").join(" ");
  const words = wordsOf(text);
  return TOOL_WORDS.find(([, list]) => list.some((w) => words.has(w)))?.[0] ?? "service";
}

const timeOf = (m: ProjectionMessage) => {
  const t = Date.parse(m.createdAt);
  return Number.isNaN(t) ? null : t;
};

/** The status of the running older task, or null when it shows none (it waits for the user, or is quiet). */
export function olderTaskStatus(messages: ProjectionMessage[], taskId: string | null): OlderTaskStatus | null {
  if (!taskId) return null;
  const own = messages.filter((m) => taskOfMessage(m) === taskId);
  if (own.length === 0) return null;
  const rowOf = new Map(own.map((m) => [m, activityRowOf(m)]));
  let activity: OlderTaskActivity | null = null;
  for (let i = own.length - 1; i >= 0 && activity === null; i--) {
    const row = rowOf.get(own[i]);
    if (!row) continue;
    if (row.eventType === "ask_user" || row.eventType === "approval.requested") return null;
    if (row.kind === "process" || row.eventType === "item.tool.completed" || row.eventType === "item.command.completed")
      activity = "thinking";
    else if (row.eventType === "item.tool.started" || row.eventType === "item.command.started")
      activity = toolActivity(own[i]);
  }
  if (activity === null) {
    const lastText = [...own].reverse().find((m) => !rowOf.get(m));
    if (lastText?.role !== "user") return null;
    activity = "thinking";
  }
  const lastUser = [...own].reverse().find((m) => m.role === "user");
  const rows = own.map((m) => rowOf.get(m)).filter((r): r is ActivityRow => r != null);
  return { taskId, activity, startMs: timeOf(lastUser ?? own[0]), rows };
}

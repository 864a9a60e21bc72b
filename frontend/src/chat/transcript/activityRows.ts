// The agent's activity messages read as transcript rows: the kind, the label
// key, the title, the body and the artifacts of each event type.
import type { ProjectionMessage } from "../../bridge";
import type { TextName } from "../../shared/lib/textKeys";
import { normalEventType } from "../eventTypes";
import { metadataOf } from "../turn/messageMetadata";

export type ActivityKind =
  "process" | "plan" | "tool" | "command" | "approval" | "session" | "file" | "artifact" | "task";

/** The name of an event card's label or title text. */
export type EventCardText = TextName<"agent.desktop.eventCard">;

export interface ActivityRow {
  id: string;
  taskId: string | null;
  codexAppServer: boolean;
  retainedPartial: boolean;
  itemId: string | null;
  createdAtMs: number;
  eventType: string;
  kind: ActivityKind;
  /** The label's text; null for an event type without one of its own. */
  labelKey: EventCardText | null;
  title: string;
  titleKey?: EventCardText;
  body: string;
  artifacts: string[];
  approvalId: string | null;
}

export const INTERACTION_EVENTS = new Set(["ask_user", "approval.requested", "turn.failed"]);

type Payload = Record<string, unknown>;
const str = (v: unknown) => (typeof v === "string" ? v : "");
const first = (...values: unknown[]) => values.map(str).find((s) => s !== "") ?? "";

function artifactText(entry: unknown): string {
  if (typeof entry === "string") return entry;
  if (entry && typeof entry === "object") {
    const o = entry as Payload;
    const path = first(o.path, o.localPath, o.url);
    const joined = [str(o.kind), path].filter(Boolean).join(" · ");
    return joined || JSON.stringify(entry);
  }
  return JSON.stringify(entry) ?? "";
}

const artifactsOf = (value: unknown) => (Array.isArray(value) ? value.map(artifactText).filter(Boolean) : []);

/** "<n>ms", "<s>s" (one decimal unless whole) or "<m>m <s>s". */
export function formatDuration(ms: number): string {
  if (ms < 1000) return `${Math.round(ms)}ms`;
  if (ms < 60_000) {
    const s = ms / 1000;
    return Number.isInteger(s) ? `${s}s` : `${s.toFixed(1)}s`;
  }
  const minutes = Math.floor(ms / 60_000);
  const seconds = Math.round((ms - minutes * 60_000) / 1000);
  return seconds === 0 ? `${minutes}m` : `${minutes}m ${seconds}s`;
}

function commandStatusLine(p: Payload): string {
  const parts = [str(p.status)];
  if (typeof p.exitCode === "number") parts.push(`exit ${p.exitCode}`);
  if (typeof p.durationMs === "number") parts.push(formatDuration(p.durationMs));
  return parts.filter(Boolean).join(" · ");
}

function kindOf(eventType: string): ActivityKind {
  if (eventType.startsWith("item.command.")) return "command";
  if (eventType.startsWith("item.tool.")) return "tool";
  if (eventType.startsWith("approval.")) return "approval";
  return "task";
}

/** The activity row of a message, or null for user, reply and text messages. */
export function activityRowOf(message: ProjectionMessage): ActivityRow | null {
  const meta = metadataOf(message);
  const rawType = str(meta.orchestratorEventType);
  if (!rawType) return null;
  const eventType = normalEventType(rawType);
  if (eventType === "assistant_text" || eventType === "item.message.delta") return null;
  const p = (
    meta.orchestratorEventPayload && typeof meta.orchestratorEventPayload === "object"
      ? meta.orchestratorEventPayload
      : {}
  ) as Payload;
  if (p.codexItemType === "userMessage" || p.codexItemType === "hookPrompt") return null;
  const content = message.content || eventType;
  let kind: ActivityKind = kindOf(eventType);
  let labelKey: EventCardText | null = null;
  let title = content;
  let titleKey: EventCardText | undefined;
  let body = "";
  let artifacts: string[] = [];
  switch (eventType) {
    case "assistant.process":
      [kind, labelKey, title] = ["process", "process", first(p.text, content)];
      break;
    case "reasoning_text":
      [kind, labelKey, title] = ["process", "reasoning", first(p.text, content)];
      break;
    case "item.plan.delta":
      [kind, labelKey, title] = ["plan", "plan", first(p.text, content)];
      break;
    case "item.tool.started":
      [labelKey, title, body] = ["toolStarted", first(p.name, p.toolCallId, content), str(p.inputSummary)];
      break;
    case "item.tool.completed":
      [labelKey, title, body] = ["toolCompleted", first(p.summary, content), str(p.toolCallId)];
      artifacts = artifactsOf(p.artifacts);
      break;
    case "item.command.started":
      [labelKey, title, body] = ["commandStarted", first(p.command, p.name, content), str(p.cwd)];
      break;
    case "item.command.output":
      [labelKey, title, body] = ["commandOutput", first(p.text, content), first(p.codexItemId, meta.codexItemId)];
      break;
    case "item.command.completed":
      labelKey = "commandCompleted";
      title = first(p.command, p.name, content);
      body = [commandStatusLine(p), str(p.cwd), str(p.summary)].filter(Boolean).join("\n");
      break;
    case "item.autoApprovalReview.started":
    case "item.autoApprovalReview.completed":
      kind = "approval";
      labelKey = eventType.endsWith("started") ? "autoReviewStarted" : "autoReviewCompleted";
      title = first(p.action, p.status, content);
      body = first(p.status, p.decisionSource);
      break;
    case "context.compacted":
      [kind, labelKey, title] = ["session", "contextCompacted", first(p.summary, content)];
      break;
    case "turn.diff.updated":
      [kind, labelKey, title] = ["file", "turnDiffUpdated", first(p.summary, content)];
      artifacts = artifactsOf(p.files);
      break;
    case "item.artifact.ready":
      [kind, labelKey, title] = ["artifact", "artifactReady", "artifact"];
      artifacts = artifactsOf(p.artifact === undefined ? [] : [p.artifact]);
      break;
    case "ask_user":
      [kind, labelKey, title] = ["task", "needsReply", first(p.question, content)];
      break;
    case "approval.requested":
      labelKey = "approvalRequested";
      title = [str(p.category), str(p.action)].filter(Boolean).join(" · ") || content;
      body = str(p.reason);
      break;
    case "approval.resolved":
      labelKey = "approvalResolved";
      titleKey = p.approved === false ? "approvalDenied" : "approvalApproved";
      body = str(p.reason);
      break;
    case "turn.completed":
      [labelKey, title] = ["taskDone", first(p.result, content)];
      break;
    case "turn.failed":
      [labelKey, title] = ["taskError", first(p.error, content)];
      break;
  }
  const codexAppServer = meta.codexAppServer === true;
  const task = codexAppServer ? meta.codexTaskId : meta.orchestratorTaskId;
  const created = Date.parse(message.createdAt);
  return {
    id: message.id,
    taskId: typeof task === "string" && task !== "" ? task : null,
    codexAppServer,
    retainedPartial: meta.codexRetainedPartial === true,
    itemId: first(p.codexItemId, meta.codexItemId, p.toolCallId) || null,
    createdAtMs: Number.isNaN(created) ? 0 : created,
    eventType,
    kind,
    labelKey,
    title,
    titleKey,
    body,
    artifacts,
    approvalId: first(p.approvalId) || null,
  };
}

/** Adds a row to a row list: reasoning continues reasoning, completions absorb their outputs and starts. */
export function mergeRow(rows: ActivityRow[], row: ActivityRow): ActivityRow[] {
  const last = rows[rows.length - 1];
  if (row.eventType === "reasoning_text" && last?.eventType === "reasoning_text" && last.taskId === row.taskId) {
    return [
      ...rows.slice(0, -1),
      {
        ...last,
        title: smartJoin(last.title, row.title),
        retainedPartial: last.retainedPartial || row.retainedPartial,
      },
    ];
  }
  if (row.eventType === "item.command.completed" && row.itemId) {
    const outputs = rows.filter((r) => r.eventType === "item.command.output" && r.itemId === row.itemId);
    const rest = rows.filter((r) => !outputs.includes(r));
    const artifacts = [...row.artifacts];
    for (const o of outputs) if (!row.body.includes(o.title) && !artifacts.includes(o.title)) artifacts.push(o.title);
    return [...rest, { ...row, artifacts }];
  }
  if (row.eventType === "item.command.output" && row.itemId) {
    const done = rows.findIndex((r) => r.eventType === "item.command.completed" && r.itemId === row.itemId);
    if (done >= 0) {
      const target = rows[done];
      if (target.body.includes(row.title) || target.artifacts.includes(row.title)) return rows;
      const copy = [...rows];
      copy[done] = { ...target, artifacts: [...target.artifacts, row.title] };
      return copy;
    }
  }
  if (row.eventType === "item.tool.completed" && row.itemId)
    return [...rows.filter((r) => !(r.eventType === "item.tool.started" && r.itemId === row.itemId)), row];
  if (
    row.eventType === "item.tool.started" &&
    row.itemId &&
    rows.some((r) => r.eventType === "item.tool.completed" && r.itemId === row.itemId)
  )
    return rows;
  return [...rows, row];
}

const NO_SPACE_BEFORE = new Set([..."，。、！？；：）】》,.;:!?%)}]"]);
const NO_SPACE_AFTER = new Set([..."([{（【《“‘"]);
const isCjk = (ch: string | undefined) => {
  if (!ch) return false;
  const c = ch.codePointAt(0)!;
  return (c >= 0x3400 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff);
};

/** Joins two text pieces: a space between words, none around CJK or punctuation. */
export function smartJoin(a: string, b: string): string {
  const left = a.trimEnd();
  const right = b.trimStart();
  if (!left) return right;
  if (!right) return left;
  const l = Array.from(left).pop();
  const r = Array.from(right)[0];
  if (NO_SPACE_BEFORE.has(r) || NO_SPACE_AFTER.has(l!) || isCjk(l) || isCjk(r)) return left + right;
  return `${left} ${right}`;
}

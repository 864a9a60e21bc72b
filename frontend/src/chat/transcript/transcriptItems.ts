// The conversation's visible messages turned into transcript items: messages,
// folded groups of the agent's activity, cards for events that need the
// user, compaction dividers and the live status of a running turn.
import type { ProjectionMessage } from "../../bridge";
import { metadataOf } from "../turn/messageMetadata";
import { activityRowOf, INTERACTION_EVENTS, mergeRow, smartJoin, type ActivityRow } from "./activityRows";

export type TranscriptItem =
  | { type: "message"; key: string; message: ProjectionMessage; inlineRows: ActivityRow[]; streaming: boolean }
  | {
      type: "group";
      key: string;
      rows: ActivityRow[];
      completed: boolean;
      elapsedMs: number | null;
      startMs: number | null;
      defaultOpen: boolean;
    }
  | { type: "card"; key: string; row: ActivityRow }
  | { type: "divider"; key: string; row: ActivityRow }
  | { type: "live"; key: "live-codex-turn-status"; startMs: number | null }
  | { type: "thinking"; key: "live-codex-turn-thinking" };

const isAgentRow = (row: ActivityRow) => row.codexAppServer;
const isProcessRow = (row: ActivityRow) => row.codexAppServer && row.kind === "process";
const timeOf = (m: ProjectionMessage) => {
  const t = Date.parse(m.createdAt);
  return Number.isNaN(t) ? null : t;
};

export function isStreamingReply(m: ProjectionMessage): boolean {
  const meta = metadataOf(m);
  return m.role === "assistant" && meta.codexAppServer === true && meta.codexStreaming === true;
}

function isFinishedReply(m: ProjectionMessage): boolean {
  const meta = metadataOf(m);
  return m.role === "assistant" && meta.codexAppServer === true && meta.codexStreaming !== true;
}

const TEXT_CHUNK_EVENTS = new Set(["assistant_text", "item.message.delta"]);

/** A piece of an older task's reply: each arrived as a message of its own. */
function olderTextChunkTask(m: ProjectionMessage): string | null {
  if (m.role !== "assistant") return null;
  const meta = metadataOf(m);
  if (typeof meta.orchestratorEventType !== "string" || !TEXT_CHUNK_EVENTS.has(meta.orchestratorEventType)) return null;
  const task = meta.codexAppServer === true ? meta.codexTaskId : meta.orchestratorTaskId;
  return typeof task === "string" ? task : "";
}

function isCodexUser(m: ProjectionMessage): boolean {
  const meta = metadataOf(m);
  return m.role === "user" && meta.codexAppServer === true && typeof meta.codexTaskId === "string";
}

interface OpenGroup {
  rows: ActivityRow[];
  taskId: string | null;
  agentOnly: boolean;
  firstId: string;
}

export function buildTranscriptItems(messages: ProjectionMessage[], runningTaskId: string | null): TranscriptItem[] {
  const items: TranscriptItem[] = [];
  const taskStarts = new Map<string, number>();
  const open: { group: OpenGroup | null } = { group: null };
  const rowsByIndex = messages.map(activityRowOf);
  // Consecutive text chunks of one older task read as one message.
  let pendingText: { ids: string[]; task: string; message: ProjectionMessage } | null = null;
  const emitPendingText = () => {
    if (!pendingText) return;
    const { ids, message } = pendingText;
    const id = ids.join(":");
    items.push({ type: "message", key: id, message: { ...message, id }, inlineRows: [], streaming: false });
    pendingText = null;
  };

  const closeGroup = (options: { completedAt?: number; beforeCard?: boolean } = {}) => {
    if (!open.group || open.group.rows.length === 0) {
      open.group = null;
      return;
    }
    const rows = open.group.rows;
    const completed = options.completedAt !== undefined;
    const start =
      (open.group.taskId !== null ? taskStarts.get(open.group.taskId) : undefined) ??
      Math.min(...rows.map((r) => r.createdAtMs));
    const hasProcess = rows.some(isProcessRow);
    // Reasoning alone right under the message that started it stays folded; elsewhere it shows.
    const previous = items[items.length - 1];
    const followsOwnPrompt =
      previous?.type === "message" &&
      isCodexUser(previous.message) &&
      metadataOf(previous.message).codexTaskId === open.group.taskId;
    const reasoningOnly = rows.every((r) => isAgentRow(r) && r.eventType === "reasoning_text");
    let defaultOpen: boolean;
    if (rows.some((r) => r.retainedPartial)) defaultOpen = true;
    else if (completed) defaultOpen = false;
    else if (options.beforeCard) defaultOpen = hasProcess && open.group.taskId !== null;
    else if (followsOwnPrompt && reasoningOnly) defaultOpen = false;
    else defaultOpen = hasProcess;
    items.push({
      type: "group",
      key: `activity:${open.group.firstId}`,
      rows,
      completed,
      elapsedMs: completed ? Math.max(0, options.completedAt! - start) : null,
      startMs: start,
      defaultOpen,
    });
    open.group = null;
  };

  const addToGroup = (row: ActivityRow) => {
    if (open.group && (open.group.taskId !== row.taskId || open.group.agentOnly !== isAgentRow(row))) closeGroup();
    if (!open.group) open.group = { rows: [], taskId: row.taskId, agentOnly: isAgentRow(row), firstId: row.id };
    open.group.rows = mergeRow(open.group.rows, row);
  };

  const lastStreamingOf = (taskId: string | null) => {
    const last = items[items.length - 1];
    return last?.type === "message" && last.streaming && metadataOf(last.message).codexTaskId === taskId ? last : null;
  };

  for (let i = 0; i < messages.length; i++) {
    const message = messages[i];
    const row = rowsByIndex[i];
    if (message.role === "user") {
      // A queued message the user removed never reached the agent.
      if (metadataOf(message).codexQueueStatus === "cancelled") continue;
      closeGroup();
      emitPendingText();
      const at = timeOf(message);
      if (isCodexUser(message) && at !== null) taskStarts.set(String(metadataOf(message).codexTaskId), at);
      items.push({ type: "message", key: message.id, message, inlineRows: [], streaming: false });
      continue;
    }
    const chunkTask = olderTextChunkTask(message);
    if (chunkTask !== null) {
      closeGroup();
      if (pendingText && pendingText.task === chunkTask) {
        const last: ProjectionMessage = pendingText.message;
        pendingText.ids.push(message.id);
        pendingText.message = {
          ...last,
          content: smartJoin(last.content, message.content),
          createdAt: message.createdAt > last.createdAt ? message.createdAt : last.createdAt,
        };
      } else {
        emitPendingText();
        pendingText = { ids: [message.id], task: chunkTask, message };
      }
      continue;
    }
    if (!row) {
      const streaming = isStreamingReply(message);
      const task = String(metadataOf(message).codexTaskId ?? "");
      if (!streaming && isFinishedReply(message)) {
        // The activity of this reply's task that directly follows it folds above it.
        let j = i + 1;
        const gathered: ActivityRow[] = [];
        while (j < messages.length) {
          const next = rowsByIndex[j];
          if (!next || INTERACTION_EVENTS.has(next.eventType) || !next.codexAppServer || next.taskId !== task) break;
          gathered.push(next);
          j += 1;
        }
        const blocked = j < messages.length && isStreamingReply(messages[j]);
        const at = timeOf(message) ?? 0;
        if (gathered.length > 0 && !blocked) {
          emitPendingText();
          for (const r of gathered) addToGroup(r);
          closeGroup({ completedAt: at });
          i = j - 1;
          items.push({ type: "message", key: message.id, message, inlineRows: [], streaming: false });
          continue;
        }
        if (open.group && open.group.agentOnly && open.group.taskId === task) closeGroup({ completedAt: at });
      }
      let inlineRows: ActivityRow[] = [];
      if (streaming && open.group && open.group.rows.every(isAgentRow)) {
        inlineRows = open.group.rows;
        open.group = null;
      }
      closeGroup();
      emitPendingText();
      items.push({ type: "message", key: message.id, message, inlineRows, streaming });
      continue;
    }
    emitPendingText();
    if (row.eventType === "context.compacted") {
      const host = row.taskId && taskStarts.has(row.taskId) ? lastStreamingOf(row.taskId) : null;
      if (host) host.inlineRows = [...host.inlineRows, row];
      else {
        closeGroup();
        items.push({ type: "divider", key: message.id, row });
      }
      continue;
    }
    if (INTERACTION_EVENTS.has(row.eventType)) {
      closeGroup({ beforeCard: true });
      items.push({ type: "card", key: message.id, row });
      continue;
    }
    const host = isAgentRow(row) ? lastStreamingOf(row.taskId) : null;
    if (host) host.inlineRows = mergeRow(host.inlineRows, row);
    else addToGroup(row);
  }
  emitPendingText();
  closeGroup();
  return withLiveStatus(items, messages, runningTaskId);
}

function withLiveStatus(items: TranscriptItem[], messages: ProjectionMessage[], runningTaskId: string | null) {
  const streaming = items.some((i) => i.type === "message" && i.streaming);
  if (!runningTaskId && !streaming) return items;
  const anchor =
    messages.find((m) => m.role === "user" && runningTaskId && metadataOf(m).codexTaskId === runningTaskId) ??
    [...messages].reverse().find((m) => isCodexUser(m) && metadataOf(m).codexQueueStatus !== "queued") ??
    messages.find((m) => metadataOf(m).codexAppServer === true);
  const live: TranscriptItem = { type: "live", key: "live-codex-turn-status", startMs: anchor ? timeOf(anchor) : null };
  // The turn's header sits under the message that started it; the thinking row waits at the end.
  const thinking: TranscriptItem[] =
    runningTaskId !== null && !streaming ? [{ type: "thinking", key: "live-codex-turn-thinking" }] : [];
  const index = anchor ? items.findIndex((i) => i.type === "message" && i.message.id === anchor.id) : -1;
  if (index < 0) return [...items, live, ...thinking];
  return [...items.slice(0, index + 1), live, ...items.slice(index + 1), ...thinking];
}

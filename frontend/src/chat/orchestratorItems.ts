// Items of an older task's stream from the local task orchestrator, and the
// chat messages they become.
import { normalEventType } from "./eventTypes";

export interface OrchestratorItem {
  seq: number;
  type: string;
  taskId?: string;
  threadId?: string;
  turnId?: string;
  itemId?: string;
  payload?: Record<string, unknown>;
}

/** Reads a server-sent event body: blocks split at blank lines, their "data:" lines joined. */
export function parseSseBlocks(body: string): { items: unknown[]; rest: string } {
  const items: unknown[] = [];
  const blocks = body.replace(/\r\n/g, "\n").split("\n\n");
  const rest = blocks.pop() ?? "";
  for (const block of blocks) {
    const data = block
      .split("\n")
      .filter((line) => line.startsWith("data:"))
      .map((line) => line.slice(5).replace(/^\s+/, ""))
      .join("\n");
    if (!data) continue;
    try {
      items.push(JSON.parse(data));
    } catch {
      // A broken block is skipped; the item list read afterwards fills any gap.
    }
  }
  return { items, rest };
}

function str(value: unknown): string | undefined {
  return typeof value === "string" && value.trim() !== "" ? value : undefined;
}

/** The event type an item stands for: the payload's source type when it names one, under its current name. */
export function eventTypeOf(item: OrchestratorItem): string {
  return normalEventType(str(item.payload?.sourceEventType) ?? item.type);
}

export const FINISHED_STATUSES = new Set(["succeeded", "failed", "cancelled"]);

/** The task status an item leads to, or null when it changes nothing. */
export function statusAfter(item: OrchestratorItem): string | null {
  switch (eventTypeOf(item)) {
    case "turn.completed":
      return "succeeded";
    case "turn.failed":
      return "failed";
    case "approval.requested":
      return "waiting_user";
    case "status.changed":
      return str(item.payload?.to) ?? null;
    default:
      return null;
  }
}

const FILE_KEYS = ["path", "localPath", "filePath", "savedPath", "outputPath", "url"];

function namesFile(value: unknown, depth = 0): boolean {
  if (depth > 4 || typeof value !== "object" || value === null) return false;
  if (Array.isArray(value)) return value.some((v) => namesFile(v, depth + 1));
  const record = value as Record<string, unknown>;
  return FILE_KEYS.some((k) => str(record[k])) || Object.values(record).some((v) => namesFile(v, depth + 1));
}

export function isArtifactItem(item: OrchestratorItem): boolean {
  const type = eventTypeOf(item);
  if (type === "item.artifact.ready" || normalEventType(item.type) === "item.artifact.ready") return true;
  return type === "item.tool.completed" && (namesFile(item.payload?.artifact) || namesFile(item.payload?.artifacts));
}

export interface ItemMessage {
  role: "assistant" | "system" | "tool";
  content: string;
  metadata: Record<string, unknown>;
}

/** The chat message an item becomes, or null ("status.changed", or nothing to show). */
export function messageFromItem(item: OrchestratorItem, taskId: string): ItemMessage | null {
  const p = item.payload ?? {};
  const type = eventTypeOf(item);
  const metadata = {
    orchestratorTaskId: taskId,
    orchestratorEventSeq: item.seq,
    orchestratorEventType: type,
    orchestratorRuntimeItemType: item.type,
    orchestratorEventPayload: p,
    orchestratorItemId: item.itemId,
    orchestratorThreadId: item.threadId,
    orchestratorTurnId: item.turnId,
  };
  if (type === "status.changed") return null;
  const text = str(p.text);
  if ((type === "item.message.delta" || type === "assistant_text") && text) {
    return { role: "assistant", content: text, metadata };
  }
  const system = (content: string | undefined, eventType = type): ItemMessage | null =>
    content ? { role: "system", content, metadata: { ...metadata, orchestratorEventType: eventType } } : null;
  const tool = (content: string | undefined): ItemMessage | null =>
    content ? { role: "tool", content, metadata } : null;
  const question = str(p.question);
  if ((type === "item.message.delta" || type === "ask_user") && question) return system(question, "ask_user");
  switch (type) {
    case "approval.requested": {
      const action = [str(p.category), str(p.action)].filter(Boolean).join(" · ");
      return system(action || str(p.reason) || str(p.approvalId) || "approval.requested");
    }
    case "approval.resolved":
      return system(p.approved === false ? "denied" : "approved");
    case "reasoning_text":
      return tool(text ?? type);
    case "item.tool.started":
      return tool(str(p.name) ?? str(p.toolCallId) ?? type);
    case "item.tool.completed":
      return tool(str(p.summary) ?? type);
    case "item.artifact.ready":
      return tool("artifact");
    case "turn.completed":
      return tool(str(p.result));
    case "turn.failed":
      return tool(str(p.error));
    default:
      return null;
  }
}

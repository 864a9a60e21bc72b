// Applies the agent's notifications of one task to a reducer state: the
// streaming assistant text and the transcript items (process notes,
// reasoning, plans, commands, tools, file changes, compactions, reviews and
// approvals). The state is the record the native projection keeps, and every
// id and text follows the native rules, so an item made here and the same item
// stored natively are identical.
import type { ProjectionMessage } from "../../bridge";
import {
  firstNonEmpty,
  isBlank,
  member,
  millisToIso,
  objectMember,
  sanitizeIdPart,
  summarizeDiff,
  formatDiffStat,
  textMember,
  type Json,
  type JsonObject,
} from "./streamReaders";
import { applyToolItem, applyCommandExecution, applyCommandOutput, applyAutoApprovalReview } from "./toolItems";
import { applyApprovalRequest, applyApprovalResolution } from "./approvalItems";
import {
  eventCreatedAt,
  isApprovalRequestMethod,
  type ItemInput,
  type ItemWriter,
  type ReducerEvent,
} from "./reducerItems";
import { LIVE_ASSISTANT_PREFIX, SERVER_REQUEST_AUTO_RESOLVED, type CodexTurnReducerState } from "./types";

export const REDUCER_IDENTITY_MISMATCH = "Codex reducer state does not match stream identity";
const MAX_RETRY_ATTEMPT = 5;

export function emptyReducerState(conversationId: string, taskId: string): CodexTurnReducerState {
  return {
    taskId,
    conversationId,
    assistantMessageId: LIVE_ASSISTANT_PREFIX + taskId,
    assistantStreamState: { completedTexts: [], activeDelta: "", text: "" },
    transcriptItems: [],
    persistableOrder: [],
    textBuffers: {},
    approvalRequests: {},
    localProjectionSeq: 0,
    codexRetryAttempt: 0,
  };
}

function copyState(state: CodexTurnReducerState): CodexTurnReducerState {
  return {
    ...state,
    assistantStreamState: {
      ...state.assistantStreamState,
      completedTexts: [...state.assistantStreamState.completedTexts],
    },
    transcriptItems: [...state.transcriptItems],
    persistableOrder: [...state.persistableOrder],
    textBuffers: { ...state.textBuffers },
    approvalRequests: { ...state.approvalRequests },
  };
}

const isSpace = (ch: string | undefined) => ch !== undefined && /\s/u.test(ch);

/** The pieces of the assistant stream joined by "\n\n" unless white space already separates them. */
export function joinStreamTexts(pieces: string[]): string {
  let out = "";
  for (const piece of pieces) {
    if (piece === "") continue;
    const last = Array.from(out.slice(-2)).pop();
    if (out !== "" && !isSpace(last) && !isSpace(String.fromCodePoint(piece.codePointAt(0)!))) out += "\n\n";
    out += piece;
  }
  return out;
}

const FLUSHING_METHODS = new Set([
  "item/commandExecution/outputDelta",
  "item/autoApprovalReview/started",
  "item/autoApprovalReview/completed",
  SERVER_REQUEST_AUTO_RESOLVED,
]);
const NON_ACTIVITY_ITEMS = new Set(["reasoning", "agentMessage", "userMessage", "hookPrompt"]);

/** One task's reducer. Each `applyEvent` changes its own copy of the state. */
export class TurnStreamReducer implements ItemWriter {
  private state: CodexTurnReducerState;

  constructor(
    conversationId: string,
    taskId: string,
    assistantMessageId: string,
    initial?: CodexTurnReducerState | null,
    private readonly showRawReasoning = false,
    private readonly clock: () => number = Date.now,
  ) {
    if (
      initial &&
      (initial.taskId !== taskId ||
        initial.conversationId !== conversationId ||
        initial.assistantMessageId !== assistantMessageId)
    )
      throw new Error(REDUCER_IDENTITY_MISMATCH);
    this.state = initial ? copyState(initial) : { ...emptyReducerState(conversationId, taskId), assistantMessageId };
  }

  snapshot(): { assistantText: string; transcriptItems: ProjectionMessage[]; state: CodexTurnReducerState } {
    const state = copyState(this.state);
    return { assistantText: state.assistantStreamState.text, transcriptItems: [...state.transcriptItems], state };
  }

  applyEvent(event: ReducerEvent): void {
    if (this.applyFastPath(event)) return;
    this.flushAssistantProcess(event);
    this.applyNotification(event);
    if (event.method !== "error") this.state.codexRetryAttempt = 0;
  }

  // ---- items ----

  itemId(kind: string, key: string): string {
    return `codex-${kind}-${sanitizeIdPart(this.state.taskId)}-${sanitizeIdPart(key)}-0`;
  }

  itemIdOrLocal(kind: string, key: string): string {
    if (key !== "") return this.itemId(kind, key);
    this.state.localProjectionSeq += 1;
    return this.itemId(kind, `local-${this.state.localProjectionSeq}`);
  }

  get buffers(): Record<string, string> {
    return this.state.textBuffers;
  }

  get approvals(): CodexTurnReducerState["approvalRequests"] {
    return this.state.approvalRequests;
  }

  now(): number {
    return this.clock();
  }

  upsert(input: ItemInput): void {
    const state = this.state;
    state.localProjectionSeq += 1;
    const n = state.localProjectionSeq;
    const ids: [string, string | undefined][] = [
      ["codexThreadId", input.threadId],
      ["codexTurnId", input.turnId],
      ["codexItemId", input.itemId],
      ["codexRequestId", input.requestId],
    ];
    const metadata: JsonObject = { codexAppServer: true };
    if (state.taskId) metadata.codexTaskId = state.taskId;
    metadata.codexEventSeq = n;
    for (const [key, value] of ids) if (value) metadata[key] = value;
    metadata.orchestratorEventSeq = n;
    metadata.orchestratorEventType = input.eventType;
    const payload: JsonObject = { ...input.payload };
    if (state.taskId) payload.codexTaskId = state.taskId;
    for (const [key, value] of ids) if (value) payload[key] = value;
    metadata.orchestratorEventPayload = payload;

    const message: ProjectionMessage = {
      id: input.id,
      conversationId: state.conversationId,
      role: input.role,
      content: input.content,
      metadataJson: JSON.stringify(metadata),
      createdAt: input.createdAt || millisToIso(this.clock()) || "1970-01-01T00:00:00.000Z",
    };
    if (!state.persistableOrder.includes(input.id)) state.persistableOrder.push(input.id);
    const index = state.transcriptItems.findIndex((m) => m.id === input.id);
    if (index >= 0) state.transcriptItems[index] = message;
    else state.transcriptItems.push(message);
  }

  // ---- the assistant stream and the retry counter ----

  private applyFastPath(event: ReducerEvent): boolean {
    const state = this.state;
    const stream = state.assistantStreamState;
    if (event.method === "error") {
      if (member(event.params, "willRetry") !== true) return false;
      state.codexRetryAttempt = Math.min(state.codexRetryAttempt + 1, MAX_RETRY_ATTEMPT);
      return true;
    }
    if (event.method === "item/agentMessage/delta") {
      const delta = textMember(event.params, "delta");
      if (delta === "") return false;
      stream.activeDelta += delta;
      stream.text = joinStreamTexts([...stream.completedTexts, stream.activeDelta]);
      state.codexRetryAttempt = 0;
      return true;
    }
    if (event.method === "item/completed") {
      const item = objectMember(event.params, "item");
      if (!item || textMember(item, "type") !== "agentMessage") return false;
      const text = textMember(item, "text");
      if (text === "") return false;
      stream.completedTexts.push(text);
      stream.activeDelta = "";
      stream.text = joinStreamTexts(stream.completedTexts);
      state.codexRetryAttempt = 0;
      return true;
    }
    return false;
  }

  private flushesAssistantStream(event: ReducerEvent): boolean {
    const m = event.method;
    if (FLUSHING_METHODS.has(m) || isApprovalRequestMethod(m)) return true;
    if (m !== "item/started" && m !== "item/completed") return false;
    const type = textMember(objectMember(event.params, "item"), "type");
    return type !== "" && !NON_ACTIVITY_ITEMS.has(type);
  }

  private flushAssistantProcess(event: ReducerEvent): void {
    const state = this.state;
    const stream = state.assistantStreamState;
    if (!this.flushesAssistantStream(event) || stream.text === "") return;
    const threadId = textMember(event.params, "threadId");
    const turnId = textMember(event.params, "turnId");
    const itemId = firstNonEmpty(
      textMember(objectMember(event.params, "item"), "id"),
      textMember(event.params, "itemId"),
    );
    if (!isBlank(stream.text)) {
      this.upsert({
        id: this.itemIdOrLocal("assistant.process", firstNonEmpty(itemId, turnId, threadId)),
        role: "system",
        content: stream.text,
        eventType: "assistant.process",
        payload: { text: stream.text },
        createdAt: eventCreatedAt(event),
        threadId,
        turnId,
        itemId,
      });
    }
    state.assistantStreamState = { completedTexts: [], activeDelta: "", text: "" };
    state.codexRetryAttempt = 0;
  }

  // ---- notifications ----

  private applyNotification(event: ReducerEvent): void {
    const m = event.method;
    if (m === "item/reasoning/summaryTextDelta") this.applyReasoningDelta(event, "summary");
    else if (m === "item/reasoning/textDelta") {
      if (this.showRawReasoning) this.applyReasoningDelta(event, "text");
    } else if (m === "item/started" || m === "item/completed") this.applyItem(event);
    else if (m === "item/plan/delta") this.applyPlanDelta(event);
    else if (m === "turn/diff/updated") this.applyTurnDiff(event);
    else if (m === "item/commandExecution/outputDelta") applyCommandOutput(this, event);
    else if (m === "item/autoApprovalReview/started" || m === "item/autoApprovalReview/completed")
      applyAutoApprovalReview(this, event);
    else if (isApprovalRequestMethod(m)) applyApprovalRequest(this, event);
    else if (m === SERVER_REQUEST_AUTO_RESOLVED) applyApprovalResolution(this, event);
  }

  private applyItem(event: ReducerEvent): void {
    const item = objectMember(event.params, "item");
    if (!item) return;
    const type = textMember(item, "type");
    if (type === "" || type === "agentMessage" || type === "userMessage" || type === "hookPrompt") return;
    const completed = event.method === "item/completed";
    if (type === "reasoning") {
      if (completed) this.applyCompletedReasoning(event, item);
    } else if (type === "contextCompaction") {
      if (completed) this.applyContextCompaction(event, item);
    } else if (type === "commandExecution") applyCommandExecution(this, event, item);
    else if (type === "plan") this.applyPlanItem(event, item);
    else applyToolItem(this, event, item, type);
  }

  private writeReasoning(
    kind: "summary" | "text",
    text: string,
    ids: { threadId: string; turnId: string; itemId: string },
    index: number,
    createdAt: string,
  ): void {
    this.upsert({
      id: this.itemId("reasoning", `${ids.itemId}-${kind}-${index}`),
      role: "system",
      content: text,
      eventType: "reasoning_text",
      payload: { text, codexReasoningKind: kind, codexContentIndex: index },
      createdAt,
      ...ids,
    });
  }

  private applyReasoningDelta(event: ReducerEvent, kind: "summary" | "text"): void {
    const p = event.params;
    for (const key of ["delta", "threadId", "turnId", "itemId"]) if (typeof member(p, key) !== "string") return;
    const index = member(p, kind === "summary" ? "summaryIndex" : "contentIndex");
    if (typeof index !== "number" || !Number.isInteger(index) || index < 0) return;
    const ids = {
      threadId: textMember(p, "threadId"),
      turnId: textMember(p, "turnId"),
      itemId: textMember(p, "itemId"),
    };
    const key = `reasoning:${ids.threadId}:${ids.turnId}:${ids.itemId}:${kind}:${index}`;
    const text = (this.state.textBuffers[key] ?? "") + textMember(p, "delta");
    this.state.textBuffers[key] = text;
    this.writeReasoning(kind, text, ids, index, eventCreatedAt(event));
  }

  private applyCompletedReasoning(event: ReducerEvent, item: JsonObject): void {
    const itemId = textMember(item, "id");
    if (itemId === "") return;
    const readTexts = (list: Json | undefined) =>
      Array.isArray(list)
        ? list.map((part) => (typeof part === "string" ? part : textMember(part, "text"))).filter((t) => t !== "")
        : [];
    let kind: "summary" | "text" = "summary";
    let parts = readTexts(member(item, "summary"));
    if (parts.length === 0 && this.showRawReasoning) {
      kind = "text";
      parts = readTexts(member(item, "content"));
    }
    if (parts.length === 0) return;
    const ids = { threadId: textMember(event.params, "threadId"), turnId: textMember(event.params, "turnId"), itemId };
    const createdAt = eventCreatedAt(event);
    parts.forEach((text, i) => {
      if (isBlank(text)) return;
      this.state.textBuffers[`reasoning:${ids.threadId}:${ids.turnId}:${itemId}:${kind}:${i}`] = text;
      this.writeReasoning(kind, text, ids, i, createdAt);
    });
  }

  private writePlan(event: ReducerEvent, itemId: string, text: string, payload: JsonObject): void {
    this.upsert({
      id: this.itemId("plan", itemId),
      role: "system",
      content: text,
      eventType: "item.plan.delta",
      payload,
      createdAt: eventCreatedAt(event),
      threadId: textMember(event.params, "threadId"),
      turnId: textMember(event.params, "turnId"),
      itemId,
    });
  }

  private applyPlanDelta(event: ReducerEvent): void {
    const itemId = textMember(event.params, "itemId");
    const delta = textMember(event.params, "delta");
    if (itemId === "" || delta === "") return;
    const text = (this.state.textBuffers[`plan:${itemId}`] ?? "") + delta;
    this.state.textBuffers[`plan:${itemId}`] = text;
    this.writePlan(event, itemId, text, { codexItemType: "plan", text });
  }

  private applyPlanItem(event: ReducerEvent, item: JsonObject): void {
    const itemId = textMember(item, "id");
    const text = textMember(item, "text");
    if (itemId === "" || text === "") return;
    this.state.textBuffers[`plan:${itemId}`] = text;
    this.writePlan(event, itemId, text, { text, codexItemType: "plan" });
  }

  private applyTurnDiff(event: ReducerEvent): void {
    const diff = textMember(event.params, "diff");
    if (isBlank(diff)) return;
    const threadId = textMember(event.params, "threadId");
    const turnId = textMember(event.params, "turnId");
    const summary = summarizeDiff(diff);
    const f = summary.files.length;
    const content = `Changed ${f} ${f === 1 ? "file" : "files"}${formatDiffStat(summary.addedLines, summary.deletedLines)}`;
    this.upsert({
      id: this.itemIdOrLocal("turn-diff", firstNonEmpty(turnId, threadId)),
      role: "system",
      content,
      eventType: "turn.diff.updated",
      payload: {
        summary: content,
        diff,
        files: summary.files,
        addedLines: summary.addedLines,
        deletedLines: summary.deletedLines,
      },
      createdAt: eventCreatedAt(event),
      threadId,
      turnId,
    });
  }

  private applyContextCompaction(event: ReducerEvent, item: JsonObject): void {
    const itemId = textMember(item, "id");
    const threadId = textMember(event.params, "threadId");
    const turnId = textMember(event.params, "turnId");
    this.upsert({
      id: this.itemIdOrLocal("context.compacted", firstNonEmpty(itemId, turnId)),
      role: "system",
      content: "Context compacted",
      eventType: "context.compacted",
      payload: { summary: "Context compacted", codexItemType: "contextCompaction" },
      createdAt: eventCreatedAt(event),
      threadId,
      turnId,
      itemId,
    });
  }
}

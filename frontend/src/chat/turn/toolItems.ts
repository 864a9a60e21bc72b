// Transcript items of commands, tools, file changes and automatic approval
// reviews, written by the turn stream reducer.
import {
  firstNonEmpty,
  formatDiffStat,
  joinNonEmpty,
  jsonValueToText,
  member,
  objectMember,
  summarizeDiff,
  tailUtf16Units,
  textMember,
  type Json,
  type JsonObject,
} from "./streamReaders";
import { eventCreatedAt, type ItemWriter, type ReducerEvent } from "./reducerItems";

function webSearchTarget(item: JsonObject): string {
  const action = objectMember(item, "action") ?? {};
  const type = textMember(action, "type");
  if (type === "openPage") return textMember(action, "url");
  if (type === "findInPage") return joinNonEmpty([textMember(action, "pattern"), textMember(action, "url")], " in ");
  const list = member(action, "queries");
  const queries = Array.isArray(list) ? list.filter((q): q is string => typeof q === "string").join(", ") : "";
  return firstNonEmpty(textMember(action, "query"), textMember(item, "query"), queries);
}

function webSearchLabel(item: JsonObject): string {
  const target = webSearchTarget(item);
  if (target === "") return "";
  const type = textMember(objectMember(item, "action"), "type");
  if (type === "findInPage") return `find ${target}`;
  if (type === "openPage") return `open ${target}`;
  return `search ${target}`;
}

interface FileChangeEntry {
  label: string;
  added: number;
  deleted: number;
}

function readFileChanges(item: JsonObject): FileChangeEntry[] {
  const changes = member(item, "changes");
  if (!Array.isArray(changes)) return [];
  const entries: FileChangeEntry[] = [];
  for (const change of changes) {
    const path = textMember(change, "path");
    if (path === "") continue;
    const kind = objectMember(change, "kind");
    const kindType = textMember(kind, "type");
    const movePath = textMember(kind, "movePath");
    const diff = summarizeDiff(textMember(change, "diff"));
    const stat = formatDiffStat(diff.addedLines, diff.deletedLines);
    let label: string;
    if (kindType === "update" && movePath !== "") label = `move ${path} -> ${movePath}${stat}`;
    else if (kindType === "add" || kindType === "update" || kindType === "delete") label = `${kindType} ${path}${stat}`;
    else label = `change ${path}${stat}`;
    entries.push({ label, added: diff.addedLines, deleted: diff.deletedLines });
  }
  return entries;
}

function summarizeFileChanges(item: JsonObject): string {
  const entries = readFileChanges(item);
  if (entries.length === 0) return "";
  if (entries.length === 1) return entries[0].label;
  const added = entries.reduce((n, e) => n + e.added, 0);
  const deleted = entries.reduce((n, e) => n + e.deleted, 0);
  return `${entries.length} file changes${formatDiffStat(added, deleted)}`;
}

function valueText(item: JsonObject, key: string): string {
  const m = member(item, key);
  return m === undefined || m === null ? "" : jsonValueToText(m);
}

function itemIds(event: ReducerEvent, item: JsonObject) {
  return {
    itemId: textMember(item, "id"),
    threadId: textMember(event.params, "threadId"),
    turnId: textMember(event.params, "turnId"),
  };
}

export function applyToolItem(reducer: ItemWriter, event: ReducerEvent, item: JsonObject, type: string): void {
  const ids = itemIds(event, item);
  const status = textMember(item, "status");
  let label: string;
  let inputSummary = "";
  if (type === "webSearch") {
    label = firstNonEmpty(webSearchLabel(item), "webSearch");
    inputSummary = firstNonEmpty(textMember(item, "query"), webSearchTarget(item));
  } else if (type === "imageView") {
    label = firstNonEmpty(textMember(item, "path"), "imageView");
    inputSummary = textMember(item, "path");
  } else if (type === "fileChange") {
    label = firstNonEmpty(summarizeFileChanges(item), "fileChange");
    inputSummary = summarizeFileChanges(item);
  } else if (type === "mcpToolCall") {
    label = joinNonEmpty([textMember(item, "server"), textMember(item, "tool")], ".");
  } else if (type === "dynamicToolCall") {
    label = joinNonEmpty([textMember(item, "namespace"), textMember(item, "tool")], ".");
  } else if (type === "imageGeneration") {
    label = firstNonEmpty(textMember(item, "revisedPrompt"), textMember(item, "savedPath"), "imageGeneration");
    inputSummary = textMember(item, "revisedPrompt");
  } else if (type === "collabAgentToolCall") {
    label = firstNonEmpty(textMember(item, "tool"), "collabAgent");
  } else {
    label = firstNonEmpty(textMember(item, "tool"), textMember(item, "name"), type);
  }
  if (!["webSearch", "imageView", "fileChange", "imageGeneration"].includes(type))
    inputSummary = valueText(item, "arguments");

  let summary: string;
  const error = objectMember(item, "error");
  const result = member(item, "result");
  const content = member(item, "contentItems");
  if (error) summary = JSON.stringify(error);
  else if (type === "webSearch") summary = firstNonEmpty(webSearchLabel(item), status);
  else if (type === "imageGeneration") summary = firstNonEmpty(textMember(item, "result"), status);
  else if (type === "fileChange") summary = firstNonEmpty(summarizeFileChanges(item), status);
  else if (result !== undefined && result !== null) summary = jsonValueToText(result);
  else if (Array.isArray(content) && content.length > 0) summary = content.map(jsonValueToText).join("\n");
  else summary = status;

  let artifacts: Json[] = readFileChanges(item).map((e) => e.label);
  if (artifacts.length === 0) {
    const path = firstNonEmpty(textMember(item, "savedPath"), textMember(item, "path"));
    if (path !== "") artifacts = [path];
  }

  const eventType = event.method === "item/completed" ? "item.tool.completed" : "item.tool.started";
  reducer.upsert({
    id: reducer.itemIdOrLocal(eventType, ids.itemId),
    role: "tool",
    content: label,
    eventType,
    payload: {
      name: label,
      toolCallId: ids.itemId,
      status,
      inputSummary,
      summary,
      artifacts,
      codexItemType: type,
    },
    createdAt: eventCreatedAt(event),
    ...ids,
  });
}

export function applyCommandExecution(reducer: ItemWriter, event: ReducerEvent, item: JsonObject): void {
  const ids = itemIds(event, item);
  const label = firstNonEmpty(textMember(item, "command"), ids.itemId, "command");
  const output = textMember(item, "aggregatedOutput");
  const payload: JsonObject = {
    command: label,
    name: label,
    cwd: textMember(item, "cwd"),
    status: textMember(item, "status"),
  };
  const exitCode = member(item, "exitCode");
  if (typeof exitCode === "number") payload.exitCode = exitCode;
  const durationMs = member(item, "durationMs");
  if (typeof durationMs === "number") payload.durationMs = durationMs;
  if (output !== "") payload.summary = tailUtf16Units(output.trim(), 240);
  payload.codexItemType = "commandExecution";
  const eventType = event.method === "item/completed" ? "item.command.completed" : "item.command.started";
  reducer.upsert({
    id: reducer.itemIdOrLocal("command", ids.itemId),
    role: "tool",
    content: label,
    eventType,
    payload,
    createdAt: eventCreatedAt(event),
    ...ids,
  });
}

export function applyCommandOutput(reducer: ItemWriter, event: ReducerEvent): void {
  const itemId = textMember(event.params, "itemId");
  const delta = textMember(event.params, "delta");
  if (itemId === "" || delta === "") return;
  const key = `command-output:${itemId}`;
  const text = tailUtf16Units((reducer.buffers[key] ?? "") + delta, 1200);
  reducer.buffers[key] = text;
  reducer.upsert({
    id: reducer.itemId("command-output", itemId),
    role: "tool",
    content: text,
    eventType: "item.command.output",
    payload: { codexItemType: "commandExecution", text },
    createdAt: eventCreatedAt(event),
    threadId: textMember(event.params, "threadId"),
    turnId: textMember(event.params, "turnId"),
    itemId,
  });
}

export function applyAutoApprovalReview(reducer: ItemWriter, event: ReducerEvent): void {
  const p = event.params;
  const reviewId = textMember(p, "reviewId");
  const targetItemId = textMember(p, "targetItemId");
  const reviewStatus = textMember(objectMember(p, "review"), "status");
  const action = objectMember(p, "action");
  const actionText = action
    ? firstNonEmpty(textMember(action, "command"), textMember(action, "type"), JSON.stringify(action))
    : "";
  const summary = joinNonEmpty([reviewStatus, actionText], " \u00b7 ");
  const eventType =
    event.method === "item/autoApprovalReview/completed"
      ? "item.autoApprovalReview.completed"
      : "item.autoApprovalReview.started";
  reducer.upsert({
    id: reducer.itemIdOrLocal(eventType, firstNonEmpty(reviewId, targetItemId)),
    role: "system",
    content: firstNonEmpty(summary, eventType),
    eventType,
    payload: {
      codexReviewId: reviewId,
      status: reviewStatus,
      action: actionText,
      decisionSource: textMember(p, "decisionSource"),
    },
    createdAt: eventCreatedAt(event),
    threadId: textMember(p, "threadId"),
    turnId: textMember(p, "turnId"),
    itemId: targetItemId,
  });
}

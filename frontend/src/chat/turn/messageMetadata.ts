// Reading and amending the metadata object of a chat message.
import type { ProjectionMessage } from "../../bridge";
import { isObject, type JsonObject } from "./streamReaders";

const EMPTY: JsonObject = Object.freeze({}) as JsonObject;
const cache = new Map<string, JsonObject>();
let cachedChars = 0;
const MAX_ENTRIES = 2048;
const MAX_CHARS = 2 * 1024 * 1024;

/**
 * The metadata of a message, parsed once per distinct text (the transcript
 * re-reads it on every render). Oldest entries leave first; a text over the
 * size limit is parsed but not kept.
 */
export function metadataOf(message: Pick<ProjectionMessage, "metadataJson">): JsonObject {
  const text = message.metadataJson;
  if (!text) return EMPTY;
  const hit = cache.get(text);
  if (hit) return hit;
  let parsed: JsonObject = EMPTY;
  try {
    const value: unknown = JSON.parse(text);
    if (isObject(value)) parsed = value;
  } catch {
    // Not an object: no metadata.
  }
  if (text.length > MAX_CHARS) return parsed;
  cache.set(text, parsed);
  cachedChars += text.length;
  while (cache.size > MAX_ENTRIES || cachedChars > MAX_CHARS) {
    const oldest = cache.keys().next().value as string;
    cache.delete(oldest);
    cachedChars -= oldest.length;
  }
  return parsed;
}

/** A copy of the message with the given metadata members set (existing members keep their place). */
export function withMetadata(message: ProjectionMessage, changes: JsonObject, createdAt?: string): ProjectionMessage {
  const metadata = { ...metadataOf(message), ...changes };
  return { ...message, metadataJson: JSON.stringify(metadata), ...(createdAt ? { createdAt } : {}) };
}

export function taskOfMessage(message: ProjectionMessage): string | null {
  const m = metadataOf(message);
  const task = m.codexTaskId ?? m.orchestratorTaskId;
  return typeof task === "string" && task !== "" ? task : null;
}

// Small text rules of the turn stream: reading members of the agent's loosely
// shaped parameters, message ids, creation times and diff summaries. The
// native projection follows the same rules, so ids and texts made here match
// the stored messages exactly. None of them throws: a member of the wrong
// JSON type counts as missing.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type JsonObject = { [key: string]: Json };

export function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function member(value: unknown, key: string): Json | undefined {
  return isObject(value) && Object.prototype.hasOwnProperty.call(value, key) ? value[key] : undefined;
}

export function textMember(value: unknown, key: string): string {
  const m = member(value, key);
  return typeof m === "string" ? m : "";
}

export function objectMember(value: unknown, key: string): JsonObject | undefined {
  const m = member(value, key);
  return isObject(m) ? m : undefined;
}

export function firstNonEmpty(...texts: string[]): string {
  return texts.find((t) => t !== "") ?? "";
}

export function joinNonEmpty(texts: string[], separator: string): string {
  return texts.filter((t) => t !== "").join(separator);
}

/** Letters, digits, "_" and "-" stay; each run of anything else becomes one "-"; "-" at both ends goes. */
export function sanitizeIdPart(text: string): string {
  return text.replace(/[^A-Za-z0-9_-]+/g, "-").replace(/^-+|-+$/g, "");
}

const MIN_MILLIS = -62135596800000; // 0001-01-01
const END_MILLIS = 253402300800000; // 10000-01-01

export function millisToIso(millis: number): string | null {
  if (!Number.isFinite(millis) || millis < MIN_MILLIS || millis >= END_MILLIS) return null;
  return new Date(millis).toISOString();
}

export function isBlank(text: string): boolean {
  return text.trim() === "";
}

/** The longest tail of whole characters at most `units` UTF-16 units long. */
export function tailUtf16Units(text: string, units: number): string {
  if (text.length <= units) return text;
  let start = text.length - units;
  const code = text.charCodeAt(start);
  if (code >= 0xdc00 && code <= 0xdfff) start += 1;
  return text.slice(start);
}

/** A JSON string's text, any other value as compact JSON. */
export function jsonValueToText(value: Json): string {
  return typeof value === "string" ? value : JSON.stringify(value);
}

/** A request id: a string as itself, a number as JSON prints it, else empty. */
export function jsonIdText(value: Json | undefined): string {
  if (typeof value === "string") return value;
  if (typeof value === "number") return JSON.stringify(value);
  return "";
}

export interface DiffSummary {
  files: string[];
  addedLines: number;
  deletedLines: number;
}

function stripSidePrefix(path: string): string {
  return path.startsWith("a/") || path.startsWith("b/") ? path.slice(2) : path;
}

/** The files and changed line counts of a unified diff. */
export function summarizeDiff(text: string): DiffSummary {
  const summary: DiffSummary = { files: [], addedLines: 0, deletedLines: 0 };
  const addFile = (path: string) => {
    if (path === "" || path === "/dev/null" || summary.files.includes(path)) return;
    summary.files.push(path);
  };
  for (const raw of text.split("\n")) {
    const line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
    if (line === "") continue;
    if (line.length > 12 && line.startsWith("diff --git a/")) {
      const b = line.indexOf(" b/", 13);
      if (b >= 0) {
        addFile(stripSidePrefix(line.slice(b + 3)));
        continue;
      }
    }
    if (line.startsWith("+++ ") || line.startsWith("--- ")) {
      addFile(stripSidePrefix(line.slice(4).trim()));
      continue;
    }
    if (line[0] === "+") summary.addedLines += 1;
    else if (line[0] === "-") summary.deletedLines += 1;
  }
  return summary;
}

/** " (+a -d)", or nothing when both are 0. */
export function formatDiffStat(added: number, deleted: number): string {
  return added === 0 && deleted === 0 ? "" : ` (+${added} -${deleted})`;
}

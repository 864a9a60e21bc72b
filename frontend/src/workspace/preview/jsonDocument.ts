// A formatted JSON document as the viewer reads it: its line index at hand,
// its lines and searches either at hand (a small document) or asked of the
// worker that holds the text (a large one).
import { findMatches, type TextMatch } from "./findInFile";
import { formatJsonLines, linesOf, type FormattedJson } from "./formattedJson";

export interface JsonDocument {
  /** Where each line of the formatted text starts. */
  starts: ArrayLike<number>;
  longestLine: number;
  /** The formatted text's length. */
  length: number;
  /** Lines from..to-1 when they are at hand, else null: `fetch` brings them. */
  peek(from: number, to: number): string[] | null;
  fetch(from: number, to: number): Promise<string[]>;
  /** The query's matches in the formatted text (see `findMatches`). */
  find(query: string): Promise<TextMatch[]>;
  close(): void;
}

export type WorkerRequest =
  | { kind: "append"; doc: number; text: string }
  | { kind: "open"; id: number; doc: number; text: string }
  | { kind: "lines"; id: number; doc: number; from: number; to: number }
  | { kind: "find"; id: number; doc: number; query: string }
  | { kind: "close"; doc: number };

interface Opened {
  starts: Int32Array;
  longestLine: number;
  length: number;
}

/** A document whose formatted text the page holds. */
export function localJsonDocument(formatted: FormattedJson): JsonDocument {
  const peek = (from: number, to: number) => linesOf(formatted, from, to);
  return {
    starts: formatted.starts,
    longestLine: formatted.longestLine,
    length: formatted.text.length,
    peek,
    fetch: async (from, to) => peek(from, to),
    find: async (query) => findMatches(formatted.text, query),
    close: () => undefined,
  };
}

// One worker for the open documents; it ends with the last of them, since a
// worker keeps a whole script engine of its own alive.
let worker: Worker | null = null;
let nextId = 0;
const waiting = new Map<number, (answer: unknown) => void>();
const openDocs = new Set<number>();

function endIdleWorker() {
  if (!worker || openDocs.size > 0 || waiting.size > 0) return;
  worker.terminate();
  worker = null;
}

// Copying a string into a message costs the sending thread about a
// millisecond per 100 KB, so a large text goes over in pieces with the page
// free to run between them.
const PIECE_CHARS = 1 << 19;
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

function post(request: WorkerRequest) {
  if (!worker) {
    worker = new Worker(new URL("./jsonDocument.worker.ts", import.meta.url), { type: "module" });
    worker.onmessage = (event: MessageEvent<{ id: number }>) => {
      waiting.get(event.data.id)?.(event.data);
      waiting.delete(event.data.id);
      endIdleWorker();
    };
  }
  worker.postMessage(request);
}

function ask<T>(request: Extract<WorkerRequest, { id: number }>): Promise<T> {
  return new Promise<T>((resolve) => {
    waiting.set(request.id, resolve as (answer: unknown) => void);
    post(request);
  });
}

/** Formats a document in the worker, which keeps the text; without workers, here. */
export async function openJsonDocument(text: string): Promise<JsonDocument> {
  if (typeof Worker === "undefined") return localJsonDocument(formatJsonLines(text));
  const doc = ++nextId;
  openDocs.add(doc);
  let from = 0;
  for (; text.length - from > PIECE_CHARS; from += PIECE_CHARS) {
    post({ kind: "append", doc, text: text.slice(from, from + PIECE_CHARS) });
    await nextTask();
  }
  const opened = await ask<Opened>({ kind: "open", id: doc, doc, text: text.slice(from) });
  return {
    starts: opened.starts,
    longestLine: opened.longestLine,
    length: opened.length,
    peek: () => null,
    fetch: (from, to) =>
      ask<{ lines: string[] }>({ kind: "lines", id: ++nextId, doc, from, to }).then((answer) => answer.lines),
    find: async (query) => {
      if (query === "") return [];
      const { matches } = await ask<{ matches: Int32Array }>({ kind: "find", id: ++nextId, doc, query });
      return Array.from({ length: matches.length / 2 }, (_, i) => ({ start: matches[2 * i], end: matches[2 * i + 1] }));
    },
    close: () => {
      if (!openDocs.delete(doc)) return;
      post({ kind: "close", doc });
      endIdleWorker();
    },
  };
}

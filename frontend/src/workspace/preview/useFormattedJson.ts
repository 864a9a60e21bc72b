import { useEffect, useMemo, useState } from "react";
import { formatJsonLines, type FormattedJson } from "./formattedJson";

/** Documents from this length on are formatted in a worker, so the page never stalls on them. */
export const WORKER_FORMAT_CHARS = 65_536;

let worker: Worker | null = null;
let nextId = 0;
const waiting = new Map<number, (formatted: FormattedJson) => void>();

function formatInWorker(text: string): Promise<FormattedJson> {
  if (typeof Worker === "undefined") return Promise.resolve(formatJsonLines(text));
  if (!worker) {
    worker = new Worker(new URL("./jsonFormat.worker.ts", import.meta.url), { type: "module" });
    worker.onmessage = (
      event: MessageEvent<{ id: number; bytes: Uint8Array; starts: Int32Array; longestLine: number }>,
    ) => {
      const { id, bytes, starts, longestLine } = event.data;
      waiting.get(id)?.({ text: new TextDecoder().decode(bytes), starts, longestLine });
      waiting.delete(id);
    };
  }
  const id = ++nextId;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    worker?.postMessage({ id, text });
  });
}

/**
 * A JSON document formatted and indexed by line: at once for a small one,
 * once a worker has done it for a large one (null until then).
 */
export function useFormattedJson(text: string, enabled = true): FormattedJson | null {
  const large = text.length >= WORKER_FORMAT_CHARS;
  const [done, setDone] = useState<{ source: string; formatted: FormattedJson } | null>(null);
  const small = useMemo(() => (enabled && !large ? formatJsonLines(text) : null), [enabled, large, text]);
  useEffect(() => {
    if (!enabled || !large) return;
    let live = true;
    void formatInWorker(text).then((formatted) => {
      if (live) setDone({ source: text, formatted });
    });
    return () => {
      live = false;
    };
  }, [text, large, enabled]);
  if (!enabled) return null;
  if (!large) return small;
  return done?.source === text ? done.formatted : null;
}

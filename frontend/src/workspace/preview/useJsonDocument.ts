import { useEffect, useMemo, useState } from "react";
import { formatJsonLines } from "./formattedJson";
import { localJsonDocument, openJsonDocument, type JsonDocument } from "./jsonDocument";

/** Documents from this length on are formatted and kept in a worker, so the page never stalls on them. */
export const WORKER_FORMAT_CHARS = 65_536;

/**
 * A JSON document formatted and indexed by line: at once for a small one,
 * once the worker holds it for a large one (null until then). The worker's
 * copy is let go when the text changes or the viewer goes.
 */
export function useJsonDocument(text: string, enabled = true): JsonDocument | null {
  const large = text.length >= WORKER_FORMAT_CHARS;
  const [opened, setOpened] = useState<{ source: string; document: JsonDocument } | null>(null);
  const small = useMemo(
    () => (enabled && !large ? localJsonDocument(formatJsonLines(text)) : null),
    [enabled, large, text],
  );
  useEffect(() => {
    if (!enabled || !large) return;
    let live = true;
    let document: JsonDocument | null = null;
    void openJsonDocument(text).then((doc) => {
      document = doc;
      if (live) setOpened({ source: text, document: doc });
      else doc.close();
    });
    return () => {
      live = false;
      document?.close();
    };
  }, [text, large, enabled]);
  if (!enabled) return null;
  if (!large) return small;
  return opened?.source === text ? opened.document : null;
}

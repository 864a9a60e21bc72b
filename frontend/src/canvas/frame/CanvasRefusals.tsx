// What a canvas could not read is said above it, not left out in silence. The
// page's own reads hand theirs to the frame; a reader inside a canvas (the
// files of one episode) reports its own through the frame's context.
import { createContext, useCallback, useContext, useEffect, useId, useMemo, useState, type ReactNode } from "react";
import type { RefusedDocument } from "../../shared/lib/textFile";
import { RefusedDocuments } from "../../shared/ui/RefusedDocuments";

type Report = (reader: string, refused: readonly RefusedDocument[]) => void;
const ReportContext = createContext<Report | null>(null);

const stampOf = (refused: readonly RefusedDocument[]) => refused.map((d) => `${d.path}\n${d.error}`).join("\n\n");

/** Reports the documents a reader inside a canvas found there but could not read, while it is mounted. */
export function useReportRefusedDocuments(refused: readonly RefusedDocument[]) {
  const report = useContext(ReportContext);
  const reader = useId();
  const stamp = stampOf(refused);
  useEffect(() => {
    if (!report) return;
    report(reader, refused);
    return () => report(reader, []);
    // The stamp stands for the list: an equal list read again reports nothing new.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [report, reader, stamp]);
}

/**
 * The canvas with every refused document its page and readers report listed
 * above it, each path once: above, not over, so no node or inspector is hidden.
 */
export function CanvasRefusals({ refused, children }: { refused: readonly RefusedDocument[]; children: ReactNode }) {
  const [reported, setReported] = useState<ReadonlyMap<string, readonly RefusedDocument[]>>(new Map());
  const report = useCallback<Report>(
    (reader, list) =>
      setReported((old) => {
        if (list.length === 0 && !old.has(reader)) return old;
        const next = new Map(old);
        if (list.length === 0) next.delete(reader);
        else next.set(reader, list);
        return next;
      }),
    [],
  );
  const shown = useMemo(() => {
    const byPath = new Map<string, RefusedDocument>();
    for (const document of [...refused, ...[...reported.values()].flat()])
      if (!byPath.has(document.path)) byPath.set(document.path, document);
    return [...byPath.values()];
  }, [refused, reported]);
  return (
    <ReportContext.Provider value={report}>
      <RefusedDocuments
        refused={shown}
        className="max-h-40 shrink-0 overflow-y-auto border-t border-border px-3 py-2"
      />
      {children}
    </ReportContext.Provider>
  );
}

import { useCallback, useEffect, useMemo, useState } from "react";
import type { WorkspaceEntry } from "../media";
import { fingerprintOf } from "./regeneration";

export interface PendingEntry {
  fingerprint: string;
  startedAt: number;
}

export interface PendingRegeneration {
  /** Marks a path as being regenerated; returns the fingerprint it was marked with. */
  markPending(path: string): string;
  clearPending(path: string, fingerprint: string): void;
  stateForPath(path: string): PendingEntry | null;
}

/** The assets of one canvas being regenerated: each mark ends when its file changes in the listing. */
export function usePendingRegeneration(entries: readonly WorkspaceEntry[]): PendingRegeneration {
  const [pending, setPending] = useState<Record<string, PendingEntry>>({});
  useEffect(() => {
    setPending((all) => {
      const kept = Object.entries(all).filter(([path, entry]) => fingerprintOf(path, entries) === entry.fingerprint);
      return kept.length === Object.keys(all).length ? all : Object.fromEntries(kept);
    });
  }, [entries]);
  const markPending = useCallback(
    (path: string) => {
      const fingerprint = fingerprintOf(path, entries);
      setPending((all) =>
        all[path]?.fingerprint === fingerprint ? all : { ...all, [path]: { fingerprint, startedAt: Date.now() } },
      );
      return fingerprint;
    },
    [entries],
  );
  const clearPending = useCallback((path: string, fingerprint: string) => {
    setPending((all) => {
      if (all[path]?.fingerprint !== fingerprint) return all;
      const { [path]: _dropped, ...rest } = all;
      return rest;
    });
  }, []);
  return useMemo(
    () => ({ markPending, clearPending, stateForPath: (path: string) => pending[path] ?? null }),
    [clearPending, markPending, pending],
  );
}

import { useCallback, useEffect, useRef } from "react";
import { useStableCallback } from "../shared/useStableCallback";

/** After an artifact-ready signal: a first refresh, then two more while the agent finishes writing. */
export const ARTIFACT_REFRESH_DELAYS_MS = [800, 1500, 4000];

/**
 * Schedules the quiet refreshes that follow an artifact-ready signal of a
 * project; a new signal for the same project replaces its pending ones.
 */
export function useArtifactRefreshes(refresh: (projectId: string) => void): (projectId: string) => void {
  const run = useStableCallback(refresh);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>[]>());
  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const list of pending.values()) list.forEach(clearTimeout);
      pending.clear();
    };
  }, []);
  return useCallback(
    (projectId: string) => {
      timers.current.get(projectId)?.forEach(clearTimeout);
      timers.current.set(
        projectId,
        ARTIFACT_REFRESH_DELAYS_MS.map((ms) => setTimeout(() => run(projectId), ms)),
      );
    },
    [run],
  );
}

import { useEffect, useRef } from "react";
import type { RefreshTiming } from "./messageItems";

/**
 * Runs `refresh` on a schedule while `active`: the delay follows the failures
 * in a row and whether the window is hidden; focus refreshes at once when the
 * last success is old enough, and becoming visible also restarts the
 * schedule. Refreshes never overlap.
 */
export function useRefreshLoop(active: boolean, timing: RefreshTiming, refresh: () => Promise<unknown>, label: string) {
  const latest = useRef(refresh);
  useEffect(() => {
    latest.current = refresh;
  }, [refresh]);

  useEffect(() => {
    if (!active) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let running = false;
    let failures = 0;
    let lastSuccess = Date.now();

    const run = async () => {
      if (running || stopped) return;
      running = true;
      try {
        await latest.current();
        failures = 0;
        lastSuccess = Date.now();
      } catch (error) {
        failures += 1;
        console.warn(`[${label}] silent refresh failed`, error);
      } finally {
        running = false;
      }
    };
    const schedule = () => {
      if (timer) clearTimeout(timer);
      if (stopped) return;
      timer = setTimeout(
        () => void run().then(schedule),
        timing.delay(failures, document.visibilityState === "hidden"),
      );
    };
    const stale = () => Date.now() - lastSuccess >= timing.focusAfterMs;
    const onFocus = () => {
      if (stale()) void run();
    };
    const onVisibility = () => {
      if (document.visibilityState !== "hidden" && stale()) void run();
      schedule();
    };
    schedule();
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [active, label, timing]);
}

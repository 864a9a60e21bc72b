export const HEARTBEAT_INTERVAL_MS = 5000;

/**
 * Tells the native watchdog that this page is alive: once now, then every 5 s.
 * A failed ping is only reported to `onResult`; the next one is sent anyway.
 * Returns the function that stops it.
 */
export function startRendererHeartbeat(ping: () => Promise<unknown>, onResult?: (ok: boolean) => void): () => void {
  let stopped = false;
  const report = (ok: boolean) => {
    if (!stopped) onResult?.(ok);
  };
  const beat = () => {
    let answer: Promise<unknown>;
    try {
      answer = ping();
    } catch {
      report(false);
      return;
    }
    answer.then(
      () => report(true),
      () => report(false),
    );
  };
  beat();
  const timer = setInterval(beat, HEARTBEAT_INTERVAL_MS);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}

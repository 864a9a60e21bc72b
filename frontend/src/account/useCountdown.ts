import { useCallback, useEffect, useState } from "react";

/** Seconds left until another code may be requested; drops by one every second. */
export function useCountdown() {
  const [seconds, setSeconds] = useState(0);
  useEffect(() => {
    if (seconds <= 0) return;
    const timer = setTimeout(() => setSeconds((s) => Math.max(0, s - 1)), 1000);
    return () => clearTimeout(timer);
  }, [seconds]);
  const start = useCallback((from: number) => setSeconds(from), []);
  const reset = useCallback(() => setSeconds(0), []);
  return { seconds, start, reset };
}

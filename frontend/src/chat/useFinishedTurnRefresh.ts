import { useEffect, useRef } from "react";
import { useStableCallback } from "../shared/useStableCallback";
import { isTerminalStatus } from "./turn/conversationSession";
import { REFRESH_ATTEMPTS, refreshDelay } from "./turnRules";

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * The status of a turn that ended before the page attached to it: the attach
 * found no task, so only the send knows the turn, and not how it ended.
 */
export const ENDED_BEFORE_ATTACH = "ended-before-attach";

/**
 * Once the open conversation's turn has finished, `refresh` runs until it
 * succeeds (it fails while the store does not hold the turn yet), once per
 * conversation, task and status. The tries slow down and go on after six
 * failures, when `onLongFailure` is told. Only opening another conversation
 * cancels them: the callbacks may change on every render.
 */
export function useFinishedTurnRefresh(
  conversationId: string | null,
  taskId: string | null | undefined,
  status: string | undefined,
  refresh: (conversationId: string) => Promise<void>,
  onLongFailure: () => void,
) {
  const run = useStableCallback(refresh);
  const longFailure = useStableCallback(onLongFailure);
  const opened = useRef({ cancelled: false });
  useEffect(() => {
    const token = { cancelled: false };
    opened.current = token;
    return () => {
      token.cancelled = true;
    };
  }, [conversationId]);

  const refreshed = useRef(new Set<string>());
  useEffect(() => {
    if (!conversationId || !taskId || !status) return;
    if (!isTerminalStatus(status) && status !== ENDED_BEFORE_ATTACH) return;
    const key = `${conversationId}:${taskId}:${status}`;
    if (refreshed.current.has(key)) return;
    refreshed.current.add(key);
    const token = opened.current;
    void (async () => {
      for (let failures = 1; !token.cancelled; failures++) {
        try {
          await run(conversationId);
          return;
        } catch (error) {
          if (failures === 1 || failures === REFRESH_ATTEMPTS)
            console.warn("[AgentDesktopPage] Failed to refresh finalized Codex messages", error);
          if (failures === REFRESH_ATTEMPTS && !token.cancelled) longFailure();
          await sleep(refreshDelay(failures));
        }
      }
    })();
  }, [conversationId, taskId, status, run, longFailure]);
}

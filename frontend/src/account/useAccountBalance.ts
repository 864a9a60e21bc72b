import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useRef } from "react";
import { listenEvent } from "../bridge";
import { memberApi } from "./accountApi";
import { accountSummaryOf, creditsOfBalance, frozenCreditsOf, type ParentSummary } from "./accountData";

export const BALANCE_STALE_MS = 60_000;
export const LOW_BALANCE = 1500;
export const BUSY_POLL_MS = 300_000;
export const IDLE_POLL_MS = 900_000;
export const TASK_REFRESH_DELAY_MS = 1000;
export const BALANCE_REFRESH_EVENT = "mirevak-balance-refresh";

/** The wait after `failures` failed loads in a row: 30 s doubling, at most 5 minutes. */
export function balanceBackoffMs(failures: number): number {
  return Math.min(30_000 * 2 ** (failures - 1), 300_000);
}

export function balancePollMs(hasActiveTask: boolean, frozen: number | null, effective: number | null): number {
  if (hasActiveTask || (frozen ?? 0) > 0 || (effective !== null && effective < LOW_BALANCE)) return BUSY_POLL_MS;
  return IDLE_POLL_MS;
}

interface Options {
  ifOlderThanMs?: number;
  queueIfBusy?: boolean;
}

/** Where the balance of `accountKey` is kept for every view that shows it. */
export function balanceQueryKey(accountKey: string) {
  return ["member", "balance", accountKey] as const;
}

/**
 * The signed-in account's credits, kept fresh by polling, focus, events and
 * back-off after failures. The answer is shared data: this hook alone loads
 * it (its own timing rules, not the query's), views read it by its key.
 */
export function useAccountBalance(accountKey: string, userInfo: unknown, hasActiveTask: boolean) {
  const client = useQueryClient();
  const { data: accountBalance = null } = useQuery<unknown>({
    queryKey: balanceQueryKey(accountKey),
    queryFn: () => null,
    enabled: false,
    staleTime: Infinity,
  });
  const accountCredits = creditsOfBalance(accountBalance);
  const frozenCredits = frozenCreditsOf(accountBalance);
  const state = useRef({
    mounted: true,
    key: accountKey,
    lastSuccess: 0,
    failures: 0,
    backoffUntil: 0,
    backoffTimer: null as ReturnType<typeof setTimeout> | null,
    running: null as Promise<void> | null,
    again: false,
    taskTimer: null as ReturnType<typeof setTimeout> | null,
  });

  const refresh = useCallback(
    async (options: Options = {}): Promise<void> => {
      const s = state.current;
      const now = Date.now();
      if ((options.ifOlderThanMs ?? 0) > 0 && s.lastSuccess > 0 && now - s.lastSuccess < options.ifOlderThanMs!) return;
      if (s.backoffUntil > now) return;
      if (s.running) {
        if (options.queueIfBusy) s.again = true;
        await s.running;
        return;
      }
      s.running = (async () => {
        do {
          s.again = false;
          const key = s.key;
          try {
            const balance = await memberApi.balance();
            if (!s.mounted || s.key !== key) continue;
            client.setQueryData(balanceQueryKey(key), balance);
            s.lastSuccess = Date.now();
            s.failures = 0;
            s.backoffUntil = 0;
            if (s.backoffTimer) clearTimeout(s.backoffTimer);
            s.backoffTimer = null;
          } catch (error) {
            if (!s.mounted || s.key !== key) continue;
            console.warn("[useAccountBalance] Failed to load account balance", error);
            s.failures += 1;
            const wait = balanceBackoffMs(s.failures);
            s.backoffUntil = Date.now() + wait;
            if (s.backoffTimer) clearTimeout(s.backoffTimer);
            s.backoffTimer = setTimeout(() => {
              s.backoffUntil = 0;
              if (document.visibilityState !== "hidden") void refresh();
            }, wait);
          }
        } while (s.mounted && s.again);
      })();
      try {
        await s.running;
      } finally {
        s.running = null;
      }
    },
    [client],
  );

  useEffect(() => {
    const s = state.current;
    s.mounted = true;
    const changed = s.key !== accountKey;
    s.key = accountKey;
    s.lastSuccess = 0;
    s.failures = 0;
    s.backoffUntil = 0;
    if (s.backoffTimer) clearTimeout(s.backoffTimer);
    client.setQueryData(balanceQueryKey(accountKey), null);
    void refresh({ queueIfBusy: changed });
    return () => {
      s.mounted = false;
      if (s.backoffTimer) clearTimeout(s.backoffTimer);
      if (s.taskTimer) clearTimeout(s.taskTimer);
    };
  }, [accountKey, client, refresh]);

  const refreshIfStale = useCallback(() => refresh({ ifOlderThanMs: BALANCE_STALE_MS }), [refresh]);
  const refreshNow = useCallback(() => refresh({ queueIfBusy: true }), [refresh]);

  useEffect(() => {
    const onVisible = () => document.visibilityState !== "hidden" && void refreshIfStale();
    window.addEventListener("focus", onVisible);
    document.addEventListener("visibilitychange", onVisible);
    let active = true;
    let unlisten: (() => void) | undefined;
    listenEvent(BALANCE_REFRESH_EVENT, () => void refreshNow()).then(
      (stop) => (active ? (unlisten = stop) : stop()),
      (error) => console.warn("[useAccountBalance] Failed to listen for balance refreshes", error),
    );
    return () => {
      active = false;
      unlisten?.();
      window.removeEventListener("focus", onVisible);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [refreshIfStale, refreshNow]);

  const parentAccount: ParentSummary | null = accountSummaryOf(accountBalance, userInfo);
  const effectiveCredits = parentAccount ? parentAccount.credits : accountCredits;
  const period = balancePollMs(hasActiveTask, frozenCredits, effectiveCredits);

  useEffect(() => {
    const timer = setInterval(() => {
      if (document.visibilityState !== "hidden") void refresh({ ifOlderThanMs: period });
    }, period);
    return () => clearInterval(timer);
  }, [period, refresh]);

  const scheduleTaskRefresh = useCallback(() => {
    const s = state.current;
    if (s.taskTimer) return;
    s.taskTimer = setTimeout(() => {
      s.taskTimer = null;
      void refresh({ queueIfBusy: true });
    }, TASK_REFRESH_DELAY_MS);
  }, [refresh]);

  return {
    accountBalance,
    accountCredits,
    frozenCredits,
    parentAccount,
    effectiveCredits,
    refreshIfStale,
    refreshNow,
    scheduleTaskRefresh,
  };
}

import { createContext, useContext, useEffect, useMemo, useSyncExternalStore, type ReactNode } from "react";
import { frontendLogger } from "../../bridge";
import { codexApi } from "./codexApi";
import { TurnEventClient, type TurnEventClientState } from "./turnEventClient";

/** The page's one client; it listens from module evaluation on so no early event is lost. */
export const turnEventClient = new TurnEventClient({
  attachTurn: codexApi.attachTurn,
  snapshotTurn: codexApi.snapshotTurn,
  onTurnEvent: codexApi.onTurnEvent,
  logTransition: (payload) => {
    void frontendLogger.debug("[CodexRecovery] lifecycle transition", payload, "codex-recovery");
  },
});
turnEventClient.startListening().catch(() => undefined);

export interface TurnEventContextValue extends TurnEventClientState {
  rendererInstanceId: string;
  attachConversation: TurnEventClient["attachConversation"];
  markHydrated: TurnEventClient["markHydrated"];
}

const TurnEventContext = createContext<TurnEventContextValue | null>(null);

export function TurnEventProvider({
  children,
  client = turnEventClient,
}: {
  children: ReactNode;
  client?: TurnEventClient;
}) {
  const state = useSyncExternalStore(client.subscribe, client.getSnapshot);
  useEffect(() => client.retain(), [client]);
  // The operations keep their identity across state changes, so effects that use them do not re-run.
  const operations = useMemo(
    () => ({
      rendererInstanceId: client.rendererInstanceId,
      attachConversation: client.attachConversation.bind(client),
      markHydrated: client.markHydrated.bind(client),
    }),
    [client],
  );
  const value = useMemo<TurnEventContextValue>(() => ({ ...state, ...operations }), [operations, state]);
  return <TurnEventContext.Provider value={value}>{children}</TurnEventContext.Provider>;
}

export function useTurnEventClient(): TurnEventContextValue | null {
  return useContext(TurnEventContext);
}

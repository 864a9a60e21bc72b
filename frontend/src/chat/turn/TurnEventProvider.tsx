import { createContext, useContext, useEffect, useMemo, type ReactNode } from "react";
import { frontendLogger } from "../../bridge";
import { useStoreSelector } from "../../shared/externalStore";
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

// The context carries the client, not its state: a streamed delta re-renders
// only the components that select the part of the state it changed.
export interface TurnEventContextValue {
  client: TurnEventClient;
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
  useEffect(() => client.retain(), [client]);
  const value = useMemo<TurnEventContextValue>(
    () => ({
      client,
      rendererInstanceId: client.rendererInstanceId,
      attachConversation: client.attachConversation.bind(client),
      markHydrated: client.markHydrated.bind(client),
    }),
    [client],
  );
  return <TurnEventContext.Provider value={value}>{children}</TurnEventContext.Provider>;
}

export function useTurnEventClient(): TurnEventContextValue | null {
  return useContext(TurnEventContext);
}

const noState: TurnEventClientState = { bootstrapBuffer: [], conversationSessions: {} };
const noSubscription = () => () => undefined;
const noSnapshot = () => noState;

/** A slice of the client's state; re-renders only when `equal` says the slice changed. */
export function useTurnEventState<T>(select: (state: TurnEventClientState) => T, equal?: (a: T, b: T) => boolean): T {
  const client = useTurnEventClient()?.client;
  return useStoreSelector(client?.subscribe ?? noSubscription, client?.getSnapshot ?? noSnapshot, select, equal);
}

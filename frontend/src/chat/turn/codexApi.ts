// The page's wrapper of the agent's turn commands and of "codex-turn-event".
import { invokeAfterLanguageSync, invokeCommand, listenEvent, type CommandArgs } from "../../bridge";
import { TURN_EVENT, type TurnEvent } from "./types";

export const codexApi = {
  submitTurn: (input: CommandArgs["codex_turn_submit"]["input"]) =>
    invokeAfterLanguageSync("codex_turn_submit", { input }),
  attachTurn: (conversationId: string) => invokeCommand("codex_turn_attach", { conversationId }),
  snapshotTurn: (conversationId: string) => invokeCommand("codex_turn_snapshot", { conversationId }),
  updatePendingMessage: (input: CommandArgs["codex_pending_message_update"]["input"]) =>
    invokeCommand("codex_pending_message_update", { input }),
  cancelPendingMessage: (clientRequestId: string) => invokeCommand("codex_pending_message_cancel", { clientRequestId }),
  resumePendingQueue: (conversationId: string) =>
    invokeAfterLanguageSync("codex_pending_queue_resume", { conversationId }),
  cancelActive: () => invokeCommand("codex_cancel_active"),
  cancelConversation: (conversationId: string) => invokeCommand("codex_cancel_conversation", { conversationId }),
  recoverConversation: (conversationId: string, cwd: string) =>
    invokeAfterLanguageSync("codex_conversation_recover", { conversationId, cwd }),
  onTurnEvent: (handler: (event: TurnEvent) => void) => listenEvent<TurnEvent>(TURN_EVENT, (e) => handler(e.payload)),
};

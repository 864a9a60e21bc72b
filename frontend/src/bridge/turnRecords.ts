// The records of a supervised agent turn as the native side publishes them.
import type { ProjectionMessage } from "./records";
import type { JsonValue } from "./wire";

export interface TurnEvent {
  taskId: string;
  conversationId: string;
  eventSeq: number;
  method: string;
  params: JsonValue;
  requestId?: JsonValue;
  receivedAt: number;
}

export interface CodexAssistantStreamState {
  completedTexts: string[];
  activeDelta: string;
  text: string;
}

export interface ApprovalRequestState {
  id: string;
  approvalId: string;
  requestMethod: string;
  itemId: string;
  threadId: string;
  turnId: string;
  action: string;
  reason: string;
}

export interface CodexTurnReducerState {
  taskId: string;
  conversationId: string;
  assistantMessageId: string;
  assistantStreamState: CodexAssistantStreamState;
  transcriptItems: ProjectionMessage[];
  persistableOrder: string[];
  textBuffers: Record<string, string>;
  approvalRequests: Record<string, ApprovalRequestState>;
  localProjectionSeq: number;
  codexRetryAttempt: number;
}

export interface TurnProjection {
  taskId: string;
  conversationId?: string;
  status: string;
  eventSeq: number;
  assistantText?: string | null;
  updatedAt?: string | number | null;
  reducerState?: CodexTurnReducerState | null;
}

export interface PendingMessageRecord {
  id: string;
  clientRequestId: string;
  messageId: string;
  conversationId?: string;
  content: string;
  attachmentsJson?: string | null;
  status: string;
  createdAt: string;
}

export interface TurnTaskRecord {
  taskId: string;
  status: string;
}

export interface ConversationTurnSnapshot {
  task: TurnTaskRecord | null;
  projection: TurnProjection | null;
  snapshotSeq: number;
  eventTail: TurnEvent[];
  pendingMessages: PendingMessageRecord[];
  headEventSeq: number;
  queuePaused: boolean;
}

export interface TurnSubmitResult {
  disposition: "accepted" | "queued";
  taskId: string;
  userMessage: ProjectionMessage;
  pendingMessage?: PendingMessageRecord;
}

// The composer's queue: the conversation's pending messages that wait for
// the running turn, as rows the user can edit, remove or resume.
import type { ChatAttachment } from "./attachments/attachmentKinds";
import type { ConversationSession } from "./turn/conversationSession";

export interface QueuedDraft {
  id: string;
  clientRequestId: string;
  content: string;
  attachments: ChatAttachment[];
  createdAt: number;
  status: "queued" | "paused";
}

function draftAttachments(json: string | null | undefined): ChatAttachment[] {
  try {
    const list: unknown = JSON.parse(json ?? "[]");
    return Array.isArray(list)
      ? list.filter((a): a is ChatAttachment => typeof a?.name === "string" && typeof a?.path === "string")
      : [];
  } catch {
    return [];
  }
}

export function queuedDraftsOf(
  session: Pick<ConversationSession, "pendingMessages" | "queuePaused"> | undefined,
): QueuedDraft[] {
  if (!session) return [];
  return session.pendingMessages
    .filter((p) => p.status === "queued")
    .map((p) => ({
      id: p.id,
      clientRequestId: p.clientRequestId,
      content: p.content,
      attachments: draftAttachments(p.attachmentsJson),
      createdAt: Date.parse(p.createdAt) || 0,
      status: session.queuePaused ? ("paused" as const) : ("queued" as const),
    }))
    .sort((a, b) => a.createdAt - b.createdAt);
}

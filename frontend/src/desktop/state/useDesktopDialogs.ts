import { useState } from "react";
import type { ConversationRecord, ProjectRecord } from "../../bridge";

export type Confirm =
  | { kind: "archive"; projectId: string; conversation: ConversationRecord }
  | { kind: "deleteConversation"; projectId: string; conversation: ConversationRecord }
  | { kind: "deleteProject"; project: ProjectRecord };

/** The desktop's dialogs: creating a project, confirming a removal, asking for a model. */
export function useDesktopDialogs() {
  const [creatingProject, setCreatingProject] = useState(false);
  const [confirm, setConfirm] = useState<Confirm | null>(null);
  const [modelRequired, setModelRequired] = useState(false);
  return { creatingProject, setCreatingProject, confirm, setConfirm, modelRequired, setModelRequired };
}

export type DesktopDialogs = ReturnType<typeof useDesktopDialogs>;

import { useState } from "react";
import type { ConversationRecord, ProjectRecord } from "../../bridge";
import type { WaitingSend } from "../../chat/send/sendPorts";

export type Confirm =
  | { kind: "archive"; projectId: string; conversation: ConversationRecord }
  | { kind: "deleteConversation"; projectId: string; conversation: ConversationRecord }
  | { kind: "deleteProject"; project: ProjectRecord };

/** The desktop's dialogs: creating a project, confirming a removal, asking for a model. */
export function useDesktopDialogs() {
  const [creatingProject, setCreatingProjectOpen] = useState(false);
  const [waitingSend, setWaitingSend] = useState<WaitingSend | null>(null);
  /** Opens or closes the project creation; closing it forgets a waiting send. */
  const setCreatingProject = (open: boolean, send: WaitingSend | null = null) => {
    setCreatingProjectOpen(open);
    setWaitingSend(open ? send : null);
  };
  const [confirm, setConfirm] = useState<Confirm | null>(null);
  const [modelRequired, setModelRequired] = useState(false);
  return {
    creatingProject,
    setCreatingProject,
    waitingSend,
    /** The project was created: the waiting send is handed over once. */
    takeWaitingSend: () => {
      const send = waitingSend;
      setWaitingSend(null);
      return send;
    },
    /** Closes the project creation after it created the project; a waiting send stays to be repeated. */
    closeCreated: () => setCreatingProjectOpen(false),
    confirm,
    setConfirm,
    modelRequired,
    setModelRequired,
  };
}

export type DesktopDialogs = ReturnType<typeof useDesktopDialogs>;

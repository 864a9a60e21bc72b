import { useMemo, useState } from "react";
import type { OlderTaskControls } from "./TaskCards";

/** How the page answers the conversation's running older task; each answer resolves whether it went through. */
export interface OlderTaskAnswers {
  taskId: string | null;
  reply(taskId: string, text: string): Promise<boolean>;
  resolveApproval(taskId: string, approvalId: string, approved: boolean): Promise<boolean>;
}

/** Reply drafts per task and the answer being sent, around the page's answers; a sent reply drops its draft. */
export function useOlderTaskControls(answers: OlderTaskAnswers | undefined): OlderTaskControls | undefined {
  const [replyDrafts, setReplyDrafts] = useState<Record<string, string>>({});
  const [submittingReplyTaskId, setSubmittingReplyTaskId] = useState<string | null>(null);
  const [submittingApprovalId, setSubmittingApprovalId] = useState<string | null>(null);
  return useMemo(() => {
    if (!answers) return undefined;
    return {
      runningTaskId: answers.taskId,
      replyDrafts,
      submittingReplyTaskId,
      submittingApprovalId,
      onReplyDraftChange: (taskId, text) => setReplyDrafts((drafts) => ({ ...drafts, [taskId]: text })),
      onReplyToTask: (taskId, text) => {
        setSubmittingReplyTaskId(taskId);
        void answers
          .reply(taskId, text)
          .then((sent) => {
            if (!sent) return;
            setReplyDrafts((drafts) => {
              const rest = { ...drafts };
              delete rest[taskId];
              return rest;
            });
          })
          .finally(() => setSubmittingReplyTaskId(null));
      },
      onResolveApproval: ({ taskId, approvalId, approved }) => {
        setSubmittingApprovalId(approvalId);
        void answers.resolveApproval(taskId, approvalId, approved).finally(() => setSubmittingApprovalId(null));
      },
    };
  }, [answers, replyDrafts, submittingReplyTaskId, submittingApprovalId]);
}

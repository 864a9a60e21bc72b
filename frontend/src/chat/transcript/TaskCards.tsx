import { ChevronRight } from "lucide-react";
import { useTranslation } from "react-i18next";
import { replaceInternalPaths } from "../render/agentText";
import type { ActivityRow } from "./activityRows";
import type { OlderTaskStatus } from "./olderTaskStatus";
import { ActivityRowView, ThinkingText, useNow } from "./TranscriptRows";

/** Replies and approvals for the conversation's older task that still runs in the task orchestrator. */
export interface OlderTaskControls {
  runningTaskId: string | null;
  replyDrafts: Record<string, string>;
  submittingReplyTaskId: string | null;
  submittingApprovalId: string | null;
  onReplyDraftChange(taskId: string, text: string): void;
  onReplyToTask(taskId: string, text: string): void;
  onResolveApproval(answer: { taskId: string; approvalId: string; approved: boolean }): void;
}

function ReplyBox({ taskId, controls }: { taskId: string; controls: OlderTaskControls }) {
  const { t } = useTranslation();
  const draft = controls.replyDrafts[taskId] ?? "";
  const busy = controls.submittingReplyTaskId === taskId;
  const send = () => {
    if (!busy && draft.trim() !== "") controls.onReplyToTask(taskId, draft);
  };
  return (
    <div className="mt-2 flex flex-col gap-2">
      <textarea
        aria-label={t("agent.desktop.taskReplyInput")}
        placeholder={t("agent.desktop.taskReplyPlaceholder")}
        className="min-h-16 w-full resize-y rounded-md border border-border bg-background p-2 text-sm"
        value={draft}
        onChange={(event) => controls.onReplyDraftChange(taskId, event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
            event.preventDefault();
            send();
          }
        }}
      />
      <button
        type="button"
        className="self-end rounded-md bg-primary px-3 py-1 text-sm text-primary-foreground disabled:opacity-50"
        disabled={busy || draft.trim() === ""}
        onClick={send}
      >
        {t("agent.desktop.taskSendReply")}
      </button>
    </div>
  );
}

function ApprovalButtons({
  taskId,
  approvalId,
  controls,
}: {
  taskId: string;
  approvalId: string;
  controls: OlderTaskControls;
}) {
  const { t } = useTranslation();
  const busy = controls.submittingApprovalId === approvalId;
  const answer = (approved: boolean) => controls.onResolveApproval({ taskId, approvalId, approved });
  return (
    <div className="mt-2 flex justify-end gap-2">
      <button
        type="button"
        className="rounded-md border border-border px-3 py-1 text-sm hover:bg-muted disabled:opacity-50"
        disabled={busy}
        onClick={() => answer(false)}
      >
        {t("agent.desktop.taskDenyApproval")}
      </button>
      <button
        type="button"
        className="rounded-md bg-primary px-3 py-1 text-sm text-primary-foreground disabled:opacity-50"
        disabled={busy}
        onClick={() => answer(true)}
      >
        {t("agent.desktop.taskApproveApproval")}
      </button>
    </div>
  );
}

/** An event that needs the user: a question, an approval or a failure; the running older task's can be answered here. */
export function EventCard({ row, controls }: { row: ActivityRow; controls?: OlderTaskControls }) {
  const { t } = useTranslation();
  const answerable = controls && row.taskId !== null && row.taskId === controls.runningTaskId;
  return (
    <div
      className="rounded-lg border border-border p-3 text-sm"
      data-testid="event-card"
      data-event-type={row.eventType}
    >
      {row.labelKey ? (
        <span className="rounded bg-muted px-1.5 text-xs">{t(`agent.desktop.eventCard.${row.labelKey}`)}</span>
      ) : null}
      <p className="mt-1 font-medium whitespace-pre-wrap">
        {row.titleKey ? t(`agent.desktop.eventCard.${row.titleKey}`) : replaceInternalPaths(row.title)}
      </p>
      {row.body ? <p className="mt-1 whitespace-pre-wrap text-muted-foreground">{row.body}</p> : null}
      {answerable && row.eventType === "ask_user" ? <ReplyBox taskId={row.taskId!} controls={controls} /> : null}
      {answerable && row.eventType === "approval.requested" && row.approvalId ? (
        <ApprovalButtons taskId={row.taskId!} approvalId={row.approvalId} controls={controls} />
      ) : null}
    </div>
  );
}

/** What the running older task does now, with its activity folded under it and the time it has run. */
export function OlderTaskStatusView({ status }: { status: OlderTaskStatus }) {
  const { t } = useTranslation();
  const now = useNow(status.startMs !== null);
  const seconds = status.startMs === null ? 0 : Math.max(0, Math.floor((now - status.startMs) / 1000));
  const elapsed =
    seconds < 60
      ? t("agent.desktop.runtimeElapsedSeconds", { count: seconds })
      : t("agent.desktop.runtimeElapsedMinutes", { count: Math.floor(seconds / 60) });
  const text =
    status.activity === "thinking"
      ? t("agent.desktop.thinkingStatus")
      : t(`agent.desktop.runtimeToolStatus.${status.activity}`);
  return (
    <details className="group/older text-sm text-muted-foreground" data-testid="older-task-status">
      <summary className="flex cursor-pointer list-none items-center gap-2">
        <ChevronRight className="size-3.5 transition-transform group-open/older:rotate-90" aria-hidden="true" />
        <span>{t("agent.desktop.runtimeActivityDetails")}</span>
        <span className="rounded bg-muted px-1.5 text-xs">{status.rows.length}</span>
        <ThinkingText text={text} />
        <span className="ml-auto tabular-nums">{elapsed}</span>
      </summary>
      <div className="mt-2 flex flex-col gap-1.5 border-l border-border pl-3">
        {status.rows.map((row) => (
          <ActivityRowView key={row.id} row={row} />
        ))}
      </div>
    </details>
  );
}

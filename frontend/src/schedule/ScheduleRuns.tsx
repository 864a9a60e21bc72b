import { useTranslation } from "react-i18next";
import { uncheckedText } from "../shared/lib/textKeys";
import { formatDateTime } from "./scheduleForm";
import type { ScheduledRun } from "./useScheduleCenter";
import { nativeErrorText } from "../shared/lib/nativeRefusals";

const K = "agent.scheduleCenter.";
const FINISHED = new Set(["succeeded", "failed", "cancelled", "interrupted"]);
const DOT: Record<string, string> = {
  succeeded: "bg-green-500",
  failed: "bg-red-500",
  cancelled: "bg-red-500",
  running: "bg-amber-500",
  claimed: "bg-amber-500",
  queued: "bg-amber-500",
};
const LINK = "rounded px-1.5 py-0.5 text-primary hover:bg-accent";

/** Seconds between start and finish, rounded, when both are known and the difference is positive. */
export function runDuration(run: Pick<ScheduledRun, "startedAt" | "finishedAt">): string | null {
  if (!run.startedAt || !run.finishedAt) return null;
  const ms = Date.parse(run.finishedAt) - Date.parse(run.startedAt);
  return ms > 0 ? `${Math.round(ms / 1000)}s` : null;
}

/** The runs of the selected task, newest first as the scheduler lists them, with their actions. */
export function ScheduleRuns({
  runs,
  onView,
  onDeleteConversation,
  onCancelQueued,
}: {
  runs: ScheduledRun[];
  onView(run: ScheduledRun): void;
  onDeleteConversation(run: ScheduledRun): void;
  onCancelQueued(run: ScheduledRun): void;
}) {
  const { t, i18n } = useTranslation();
  if (runs.length === 0) return <p className="py-6 text-center text-muted-foreground">{t(`${K}emptyRuns`)}</p>;
  return (
    <ul className="flex flex-col divide-y divide-border" data-testid="schedule-runs">
      {runs.map((run) => {
        const finished = FINISHED.has(run.status);
        const duration = runDuration(run);
        return (
          <li
            key={run.id}
            className="flex items-start gap-3 py-2.5"
            data-testid="schedule-run"
            data-status={run.status}
          >
            <span className={`mt-1.5 size-2 shrink-0 rounded-full ${DOT[run.status] ?? "bg-muted-foreground"}`} />
            <div className="min-w-0 flex-1">
              <div className="flex flex-wrap items-baseline gap-x-2">
                <span className="font-medium">
                  {uncheckedText(t, `${K}runStatus.${run.status}`, { defaultValue: run.status })}
                </span>
                <span className="agent-text-meta text-muted-foreground">
                  {t(`${K}scheduledFor`, { value: formatDateTime(run.scheduledFor, i18n.language) })}
                </span>
                {duration ? <span className="agent-text-meta text-muted-foreground">{duration}</span> : null}
              </div>
              {run.status === "succeeded" && !run.conversationId ? (
                <p className="agent-text-meta text-muted-foreground">{t(`${K}runConversationDeletedLabel`)}</p>
              ) : null}
              {run.errorMessage ? (
                <p className="agent-text-meta break-words text-destructive">{nativeErrorText(run.errorMessage, t)}</p>
              ) : null}
            </div>
            <div className="flex shrink-0 flex-wrap justify-end gap-1">
              {run.conversationId && run.codexTaskId && finished ? (
                <button type="button" className={LINK} onClick={() => onView(run)}>
                  {t(`${K}viewResult`)}
                </button>
              ) : null}
              {run.conversationId && finished ? (
                <button type="button" className={LINK} onClick={() => onDeleteConversation(run)}>
                  {t(`${K}deleteRunConversation`)}
                </button>
              ) : null}
              {run.status === "queued" ? (
                <button type="button" className={LINK} onClick={() => onCancelQueued(run)}>
                  {t(`${K}deleteQueuedRun`)}
                </button>
              ) : null}
            </div>
          </li>
        );
      })}
    </ul>
  );
}

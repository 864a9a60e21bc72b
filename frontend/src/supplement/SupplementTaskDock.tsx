// The floating list of the open project's unfinished and failed pickup shots.
import { CircleX, LoaderCircle, X } from "lucide-react";
import { useRef } from "react";
import { useTranslation } from "react-i18next";
import { keepClear } from "../shared/ui/clearCorner";
import { useClearCorner } from "../shared/ui/useClearCorner";
import { supplementModelName } from "../canvas/supplement/model";
import { dockTasks, type SupplementTaskRecord } from "../canvas/supplement/tasks";
import { Tooltip } from "../shared/ui/Tooltip";

const DOCK_CORNER = { right: 16, bottom: 80 };

export function SupplementTaskDock({
  tasks,
  projectId,
  projectName,
  dismissingJobId,
  onDismiss,
}: {
  tasks: readonly SupplementTaskRecord[];
  projectId: string;
  projectName: string;
  dismissingJobId: string | null;
  onDismiss(projectId: string, jobId: string): void;
}) {
  const { t } = useTranslation();
  const shown = dockTasks(tasks);
  const dock = useRef<HTMLElement>(null);
  // Its corner, unless that covers what the user works with (the prompt inspector's buttons, a menu).
  const offset = useClearCorner(() => dock.current, DOCK_CORNER, shown.length > 0);
  if (shown.length === 0) return null;
  return (
    <aside
      ref={dock}
      className="fixed z-40 w-80 rounded-lg border border-border bg-background/95 p-3 text-sm text-foreground shadow-lg"
      style={offset}
      data-testid="supplement-task-dock"
      {...keepClear}
    >
      <h2 className="mb-2 font-semibold">
        {t("agent.desktop.supplementTaskDockTitle")} ({shown.length})
      </h2>
      <ul className="flex flex-col gap-2">
        {shown.map((task) => {
          const interrupted = task.failureCode === "submission_interrupted";
          const note = interrupted
            ? t("agent.desktop.supplementTaskInterrupted")
            : task.taskNo || t("agent.desktop.supplementTaskNoPending");
          const failed = task.status === "failed";
          return (
            <Tooltip
              key={task.jobId}
              label={interrupted ? t("agent.desktop.supplementTaskInterrupted") : task.error || task.outputPath}
            >
              <li
                className="flex gap-2 rounded-md border border-border p-2"
                data-testid="supplement-task"
                data-status={task.status}
              >
                {failed ? (
                  <CircleX className="mt-0.5 size-4 shrink-0 text-destructive" aria-hidden="true" />
                ) : (
                  <LoaderCircle className="mt-0.5 size-4 shrink-0 animate-spin text-primary" aria-hidden="true" />
                )}
                <div className="min-w-0 flex-1">
                  <div className="flex items-center gap-2">
                    <span className="truncate font-medium">{[task.episode, task.group].join(" · ")}</span>
                    <span className="shrink-0 text-xs text-muted-foreground">
                      {t(`agent.desktop.supplementTaskStatus.${task.status}`)}
                    </span>
                  </div>
                  <p className="truncate text-xs text-muted-foreground">
                    {[projectName, supplementModelName(task.model, t)].join(" · ")}
                  </p>
                  <p className="truncate text-xs text-muted-foreground">{note}</p>
                </div>
                {failed ? (
                  <button
                    type="button"
                    className="self-start rounded p-1 hover:bg-accent disabled:opacity-50"
                    aria-label={t("agent.desktop.supplementTaskDismiss")}
                    disabled={dismissingJobId === task.jobId}
                    onClick={() => onDismiss(projectId, task.jobId)}
                  >
                    <X className="size-3.5" />
                  </button>
                ) : null}
              </li>
            </Tooltip>
          );
        })}
      </ul>
    </aside>
  );
}

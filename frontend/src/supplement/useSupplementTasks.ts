// Follows the supplement tasks of the open project: recovers interrupted
// submissions on opening and once more after a minute, lists every three
// seconds, waits for each running task, and starts and dismisses tasks.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, frontendLogger, invokeCommand } from "../bridge";
import type { StartSupplementTaskRequest } from "../canvas/supplement/model";
import {
  byUpdatedDesc,
  needsWait,
  placeholderTask,
  sameTasks,
  tasksOf,
  upsertTask,
  type SupplementTaskRecord,
} from "../canvas/supplement/tasks";
import { useStableCallback } from "../shared/useStableCallback";
import { nativeErrorText, shownError } from "../shared/lib/nativeRefusals";

export const SUPPLEMENT_LIST_INTERVAL_MS = 3_000;
export const SUPPLEMENT_RECOVER_AGAIN_MS = 65_000;

const now = () => new Date().toISOString();
const taskOf = (value: unknown) => tasksOf([value])[0] ?? null;

export interface SupplementTracker {
  tasks: SupplementTaskRecord[];
  dismissingJobId: string | null;
  startSupplementTask(request: StartSupplementTaskRequest): boolean;
  dismissSupplementTask(projectId: string, jobId: string): void;
}

export function useSupplementTasks(
  projectId: string | null,
  onWorkspaceChanged?: (projectId: string) => void,
): SupplementTracker {
  const { t } = useTranslation();
  const [byProject, setByProject] = useState<Record<string, SupplementTaskRecord[]>>({});
  const [dismissing, setDismissing] = useState<{ projectId: string; jobId: string } | null>(null);
  const waiting = useRef(new Set<string>());

  const update = useCallback((id: string, change: (list: SupplementTaskRecord[]) => SupplementTaskRecord[]) => {
    setByProject((previous) => {
      const current = previous[id] ?? [];
      const next = change(current);
      return next === current ? previous : { ...previous, [id]: next };
    });
  }, []);

  const failed = useStableCallback((error: string) =>
    toast.error(t("agent.desktop.supplementTaskFailed", { error: nativeErrorText(error, t) })),
  );

  const wait = useStableCallback(async (id: string, jobId: string) => {
    const key = `${id}\n${jobId}`;
    if (waiting.current.has(key)) return;
    waiting.current.add(key);
    try {
      const record = taskOf(await invokeCommand("project_wait_supplement_task", { projectId: id, jobId }));
      if (!record) return;
      update(id, (list) => upsertTask(list, record));
      if (record.status === "success") {
        onWorkspaceChanged?.(id);
        toast.success(t("agent.desktop.supplementTaskSucceeded", { path: record.outputPath }));
      } else if (record.status === "failed") {
        failed(record.error);
      }
    } catch (error) {
      failed(errorMessageOf(error));
    } finally {
      waiting.current.delete(key);
    }
  });

  // A listing replaces the list only when it differs; placeholders still
  // being submitted stay until their own answer arrives.
  const absorb = useStableCallback((id: string, listed: SupplementTaskRecord[]) => {
    update(id, (list) => {
      const pending = list.filter(
        (task) => task.status === "submitting" && !listed.some((other) => other.jobId === task.jobId),
      );
      const next = [...pending, ...listed].sort(byUpdatedDesc);
      return sameTasks(next, list) ? list : next;
    });
    for (const task of listed) if (needsWait(task)) void wait(id, task.jobId);
  });

  useEffect(() => {
    if (!projectId) return;
    let live = true;
    const load = (command: "project_recover_supplement_tasks" | "project_list_supplement_tasks", failure: string) =>
      invokeCommand(command, { projectId })
        .then((value) => {
          if (live) absorb(projectId, tasksOf(value));
        })
        .catch((error) => void frontendLogger.error(failure, { error: errorMessageOf(error) }));
    void load("project_recover_supplement_tasks", "[AgentDesktopPage] Failed to recover supplement tasks");
    const list = setInterval(
      () => void load("project_list_supplement_tasks", "[AgentDesktopPage] Failed to refresh supplement tasks"),
      SUPPLEMENT_LIST_INTERVAL_MS,
    );
    const again = setTimeout(
      () =>
        void load("project_recover_supplement_tasks", "[AgentDesktopPage] Failed to finish supplement task recovery"),
      SUPPLEMENT_RECOVER_AGAIN_MS,
    );
    return () => {
      live = false;
      clearInterval(list);
      clearTimeout(again);
    };
  }, [projectId, absorb]);

  const startSupplementTask = useStableCallback((request: StartSupplementTaskRequest) => {
    if (!projectId) return false;
    const id = projectId;
    update(id, (list) => upsertTask(list, placeholderTask(request, now())));
    invokeCommand("project_start_supplement_task", { projectId: id, request })
      .then((value) => {
        const record = taskOf(value);
        if (!record) return;
        update(id, (list) => upsertTask(list, record));
        if (needsWait(record)) void wait(id, record.jobId);
        else if (record.status === "failed") failed(record.error);
      })
      .catch((error) => {
        const message = errorMessageOf(error);
        update(id, (list) => {
          const task = list.find((candidate) => candidate.jobId === request.jobId);
          return task ? upsertTask(list, { ...task, status: "failed", error: message, updatedAt: now() }) : list;
        });
        failed(message);
      });
    return true;
  });

  const dismissSupplementTask = useStableCallback((id: string, jobId: string) => {
    if (dismissing?.projectId === id && dismissing.jobId === jobId) return;
    setDismissing({ projectId: id, jobId });
    invokeCommand("project_dismiss_supplement_task", { projectId: id, jobId })
      .then(() => update(id, (list) => list.filter((task) => task.jobId !== jobId)))
      .catch((error) => toast.error(t("agent.desktop.supplementTaskDismissFailed", { error: shownError(error, t) })))
      .finally(() => setDismissing(null));
  });

  return {
    tasks: projectId ? (byProject[projectId] ?? []) : [],
    dismissingJobId: dismissing && dismissing.projectId === projectId ? dismissing.jobId : null,
    startSupplementTask,
    dismissSupplementTask,
  };
}

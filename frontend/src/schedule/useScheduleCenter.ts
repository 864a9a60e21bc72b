import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invokeCommand, type CommandResult } from "../bridge";

export type ScheduledTask = CommandResult<"scheduled_task_list">["tasks"][number];
export type ScheduledRun = CommandResult<"scheduled_task_list_runs">[number];

/** How often the shown schedule centre reads its tasks and the selected task's runs again. */
export const SCHEDULE_POLL_MS = 10_000;
const RUN_LIMIT = 100;
const K = "agent.scheduleCenter.";

/**
 * The tasks, the selected task and its runs, read when the view mounts, when
 * the selection changes and every ten seconds while the view is shown.
 * Failures of the first reads are reported; those of the polling are not.
 */
export function useScheduleCenter() {
  const { t } = useTranslation();
  const [tasks, setTasks] = useState<ScheduledTask[]>([]);
  const [loading, setLoading] = useState(true);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [runs, setRuns] = useState<ScheduledRun[]>([]);
  const selected = useRef<string | null>(null);
  selected.current = selectedId;

  const loadTasks = useCallback(
    async (quiet = false, select?: string) => {
      try {
        const list = (await invokeCommand("scheduled_task_list")).tasks;
        setTasks(list);
        const keep = select ?? selected.current;
        setSelectedId(list.some((task) => task.id === keep) ? keep : (list[0]?.id ?? null));
      } catch (error) {
        if (!quiet) toast.error(t(`${K}loadFailed`));
        else console.debug("[ScheduleCenter] polling tasks failed", error);
      } finally {
        setLoading(false);
      }
    },
    [t],
  );

  const loadRuns = useCallback(
    async (taskId: string | null, quiet = false) => {
      if (!taskId) {
        setRuns([]);
        return;
      }
      try {
        const list = await invokeCommand("scheduled_task_list_runs", { taskId, limit: RUN_LIMIT });
        // An answer for a task no longer selected is dropped.
        if (selected.current === taskId) setRuns(list);
      } catch (error) {
        if (!quiet) toast.error(t(`${K}loadRunsFailed`));
        else console.debug("[ScheduleCenter] polling runs failed", error);
      }
    },
    [t],
  );

  useEffect(() => {
    void loadTasks();
  }, [loadTasks]);

  useEffect(() => {
    setRuns([]);
    void loadRuns(selectedId);
  }, [selectedId, loadRuns]);

  useEffect(() => {
    const timer = window.setInterval(() => {
      void loadTasks(true);
      void loadRuns(selected.current, true);
    }, SCHEDULE_POLL_MS);
    return () => window.clearInterval(timer);
  }, [loadTasks, loadRuns]);

  return {
    tasks,
    loading,
    selectedTask: tasks.find((task) => task.id === selectedId) ?? null,
    select: setSelectedId,
    runs,
    reloadTasks: (select?: string) => loadTasks(false, select),
    reloadRuns: () => loadRuns(selected.current),
    clearRuns: () => setRuns([]),
  };
}

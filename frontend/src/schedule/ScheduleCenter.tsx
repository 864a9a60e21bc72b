import { CalendarClock, Pencil, Play, Plus, Trash2 } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invokeCommand } from "../bridge";
import { ConfirmDialog } from "../shared/ui/ConfirmDialog";
import { DragRegion } from "../shared/ui/DragRegion";
import { Spinner } from "../shared/ui/Spinner";
import { Switch } from "../shared/ui/Switch";
import { ScheduleRuns } from "./ScheduleRuns";
import { ScheduleTaskDialog, type ChoiceOption } from "./ScheduleTaskDialog";
import {
  buildRequest,
  defaultForm,
  formatDateTime,
  formFromTask,
  scheduleSummary,
  type ScheduleFormState,
} from "./scheduleForm";
import { useScheduleCenter, type ScheduledRun, type ScheduledTask } from "./useScheduleCenter";
import { Tooltip } from "../shared/ui/Tooltip";
import { shownError } from "../shared/lib/nativeRefusals";

const K = "agent.scheduleCenter.";
const ICON_BUTTON =
  "flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-accent hover:text-foreground";

export interface ScheduleCenterProps {
  projects: ChoiceOption[];
  gatewayModels: { id: string; displayName: string | null; modelName: string }[];
  /** The model chosen on the page, used when it is a gateway model. */
  defaultModelId: string | null;
  onOpenConversation(projectId: string, conversationId: string, modelId: string | null): void;
  /** Controls for the header's right end (the window's own). */
  titleBarActions?: ReactNode;
}

type Confirm = { kind: "task"; task: ScheduledTask } | { kind: "run"; run: ScheduledRun };

/** Scheduled tasks: the list, the selected task's runs, and the dialog that adds or edits one. */
export function ScheduleCenter({
  projects,
  gatewayModels,
  defaultModelId,
  onOpenConversation,
  titleBarActions,
}: ScheduleCenterProps) {
  const { t, i18n } = useTranslation();
  const center = useScheduleCenter();
  const models = gatewayModels.map((m) => ({ id: m.id, name: m.displayName || m.modelName }));
  const defaultModel = models.some((m) => m.id === defaultModelId) ? defaultModelId! : (models[0]?.id ?? "");
  const fresh = (projectId = "") => defaultForm(new Date(), projectId || projects[0]?.id || "", defaultModel);
  const [form, setForm] = useState<ScheduleFormState>(() => fresh());
  const [dialogOpen, setDialogOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const [confirm, setConfirm] = useState<Confirm | null>(null);
  const [busy, setBusy] = useState(false);
  const task = center.selectedTask;

  const closeDialog = (left: ScheduleFormState) => {
    if (saving) return;
    setDialogOpen(false);
    setForm(fresh(left.projectId));
  };

  const save = async (form: ScheduleFormState) => {
    if (!form.projectId || !form.prompt.trim()) return void toast.error(t(`${K}required`));
    if (!models.some((m) => m.id === form.modelId)) return void toast.error(t(`${K}modelRequired`));
    const request = buildRequest(form, new Date());
    if (!request) return void toast.error(t(`${K}invalidSchedule`));
    setSaving(true);
    try {
      const saved = form.editingTaskId
        ? await invokeCommand("scheduled_task_update", { input: { ...request, taskId: form.editingTaskId } })
        : await invokeCommand("scheduled_task_create", { input: request });
      await center.reloadTasks(saved.id);
      toast.success(t(form.editingTaskId ? `${K}updated` : `${K}created`));
      setDialogOpen(false);
      setForm(fresh(form.projectId));
    } catch (error) {
      console.error("[ScheduleCenter] Failed to save the task", error);
      toast.error(t(`${K}saveFailed`));
    } finally {
      setSaving(false);
    }
  };

  const toggle = async (item: ScheduledTask) => {
    try {
      await invokeCommand("scheduled_task_update", { input: { taskId: item.id, enabled: !item.enabled } });
      await center.reloadTasks();
    } catch {
      toast.error(t(`${K}saveFailed`));
    }
  };

  const runNow = async (item: ScheduledTask) => {
    try {
      await invokeCommand("scheduled_task_run_now", { taskId: item.id });
      await center.reloadRuns();
      toast.success(t(`${K}runQueued`));
    } catch (error) {
      toast.error(shownError(error, t) || t(`${K}runFailed`));
    }
  };

  const cancelQueued = async (run: ScheduledRun) => {
    try {
      await invokeCommand("scheduled_task_run_delete_queued", { runId: run.id });
      await center.reloadRuns();
      toast.success(t(`${K}queuedRunDeleted`));
    } catch {
      toast.error(t(`${K}queuedRunDeleteFailed`));
    }
  };

  const runConfirm = async () => {
    if (!confirm) return;
    setBusy(true);
    try {
      if (confirm.kind === "task") {
        await invokeCommand("scheduled_task_delete", { taskId: confirm.task.id });
        await center.reloadTasks();
        center.clearRuns();
      } else {
        await invokeCommand("scheduled_task_run_delete_conversation", { runId: confirm.run.id });
        await center.reloadRuns();
        toast.success(t(`${K}runConversationDeleted`));
      }
      setConfirm(null);
    } catch {
      toast.error(t(confirm.kind === "task" ? `${K}deleteFailed` : `${K}runConversationDeleteFailed`));
    } finally {
      setBusy(false);
    }
  };

  return (
    <main className="flex h-full min-h-0 flex-col text-sm" data-testid="schedule-view">
      <DragRegion className="flex h-11 shrink-0 items-center gap-2 pr-3 pl-12">
        <CalendarClock className="size-4 text-muted-foreground" />
        <h2 className="min-w-0 flex-1 truncate font-medium">{t(`${K}title`)}</h2>
        {titleBarActions}
      </DragRegion>
      <div className="flex items-center gap-3 px-6 pt-2 pb-4">
        <p className="min-w-0 flex-1 text-muted-foreground">{t(`${K}subtitle`)}</p>
        <button
          type="button"
          className="no-drag flex shrink-0 items-center gap-1.5 rounded-md bg-primary px-3 py-1.5 text-primary-foreground disabled:opacity-50"
          disabled={projects.length === 0}
          onClick={() => {
            setForm(fresh(form.projectId));
            setDialogOpen(true);
          }}
          data-testid="schedule-add"
        >
          <Plus className="size-4" />
          {t(`${K}addTask`)}
        </button>
      </div>
      {center.loading ? (
        <div className="flex flex-1 items-center justify-center">
          <Spinner className="size-5" testId="schedule-loading" />
        </div>
      ) : (
        <div className="flex min-h-0 flex-1 gap-4 px-6 pb-6">
          <section
            className="flex w-72 shrink-0 flex-col rounded-lg border border-border"
            aria-label={t(`${K}taskList`)}
          >
            <h3 className="border-b border-border px-3 py-2 font-medium">{t(`${K}taskList`)}</h3>
            {center.tasks.length === 0 ? (
              <p className="p-4 text-muted-foreground">{t(`${K}emptyTasks`)}</p>
            ) : (
              <ul className="min-h-0 flex-1 overflow-y-auto p-1" data-testid="schedule-tasks">
                {center.tasks.map((item) => (
                  <li key={item.id}>
                    <button
                      type="button"
                      aria-current={item.id === task?.id}
                      className="flex w-full flex-col items-start gap-0.5 rounded-md px-2.5 py-2 text-left hover:bg-accent aria-[current=true]:bg-accent"
                      onClick={() => center.select(item.id)}
                      data-testid="schedule-task"
                    >
                      <span className="flex w-full items-center gap-2">
                        <span className="min-w-0 flex-1 truncate font-medium">{item.name}</span>
                        {!item.enabled ? (
                          <span className="agent-text-meta shrink-0 text-muted-foreground">{t(`${K}disabled`)}</span>
                        ) : null}
                      </span>
                      <span className="agent-text-meta w-full truncate text-muted-foreground">
                        {scheduleSummary(item, t, i18n.language)}
                      </span>
                      <span className="agent-text-meta w-full truncate text-muted-foreground">{item.projectName}</span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>
          <section
            className="flex min-w-0 flex-1 flex-col rounded-lg border border-border"
            data-testid="schedule-detail"
          >
            {task ? (
              <>
                <header className="flex flex-wrap items-center gap-2 border-b border-border px-4 py-3">
                  <div className="min-w-0 flex-1">
                    <h3 className="truncate font-medium" data-testid="schedule-detail-name">
                      {task.name}
                    </h3>
                    <p className="agent-text-meta truncate text-muted-foreground" data-testid="schedule-next-run">
                      {t(`${K}nextRun`, { value: formatDateTime(task.nextRunAt, i18n.language) })}
                    </p>
                  </div>
                  <Switch
                    checked={task.enabled}
                    label={t(`${K}toggle`, { name: task.name })}
                    onChange={() => void toggle(task)}
                    testId="schedule-toggle"
                  />
                  <Tooltip label={t(`${K}editTask`, { name: task.name })}>
                    <button
                      type="button"
                      className={ICON_BUTTON}
                      aria-label={t(`${K}editTask`, { name: task.name })}
                      onClick={() => {
                        setForm(formFromTask(task, new Date(), defaultModel));
                        setDialogOpen(true);
                      }}
                    >
                      <Pencil className="size-4" />
                    </button>
                  </Tooltip>
                  <Tooltip label={t(`${K}deleteTask`, { name: task.name })}>
                    <button
                      type="button"
                      className={ICON_BUTTON}
                      aria-label={t(`${K}deleteTask`, { name: task.name })}
                      onClick={() => setConfirm({ kind: "task", task })}
                    >
                      <Trash2 className="size-4" />
                    </button>
                  </Tooltip>
                  <button
                    type="button"
                    className="flex items-center gap-1.5 rounded-md border border-border px-2.5 py-1 hover:bg-accent"
                    onClick={() => void runNow(task)}
                    data-testid="schedule-run-now"
                  >
                    <Play className="size-3.5" />
                    {t(`${K}runNow`)}
                  </button>
                </header>
                <div className="min-h-0 flex-1 overflow-y-auto px-4">
                  <ScheduleRuns
                    runs={center.runs}
                    onView={(run) =>
                      run.conversationId && onOpenConversation(task.projectId, run.conversationId, task.modelId)
                    }
                    onDeleteConversation={(run) => setConfirm({ kind: "run", run })}
                    onCancelQueued={(run) => void cancelQueued(run)}
                  />
                </div>
              </>
            ) : (
              <p className="m-auto text-muted-foreground">{t(`${K}selectTask`)}</p>
            )}
          </section>
        </div>
      )}
      <ScheduleTaskDialog
        open={dialogOpen}
        initial={form}
        projects={projects}
        models={models}
        saving={saving}
        onSave={(filled) => void save(filled)}
        onClose={closeDialog}
      />
      <ConfirmDialog
        isOpen={confirm !== null}
        title={
          confirm?.kind === "task" ? t(`${K}deleteTask`, { name: confirm.task.name }) : t(`${K}deleteRunConversation`)
        }
        message={
          confirm?.kind === "task"
            ? t(`${K}deleteConfirm`, { name: confirm.task.name })
            : t(`${K}deleteRunConversationConfirm`)
        }
        confirmText={t(confirm?.kind === "task" ? `${K}deleteAction` : `${K}deleteConversationAction`)}
        disabled={busy}
        onConfirm={() => void runConfirm()}
        onCancel={() => setConfirm(null)}
      />
    </main>
  );
}

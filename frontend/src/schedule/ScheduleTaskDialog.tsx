import * as Dialog from "@radix-ui/react-dialog";
import { useMemo, useRef, useState, type InputHTMLAttributes, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { KeysAfter } from "../shared/lib/textKeys";
import { Spinner } from "../shared/ui/Spinner";
import { computeNextRun } from "./nextRun";
import {
  buildSchedule,
  changeInterval,
  formatDateTime,
  localDateTime,
  PERIOD_UNITS,
  PERMISSION_MODES,
  WEEKDAY_KEYS,
  WEEKDAYS,
  type Frequency,
  type IntervalUnit,
  type PeriodUnit,
  type ScheduleFormState,
} from "./scheduleForm";

const K = "agent.scheduleCenter.";
const INPUT =
  "w-full rounded-md border border-border bg-background px-2.5 py-1.5 text-foreground outline-none focus-visible:ring-2 focus-visible:ring-ring";
type TextField = "time" | "biweeklyAnchorDate" | "dayOfMonth" | "month" | "yearlyDay" | "onceAt";
const PERMISSION_KEYS = { safe: "safe", confirm: "confirm", "full-auto": "fullAuto" } as const;

export interface ChoiceOption {
  id: string;
  name: string;
}

/** A labelled field; a `group` of several controls is named by its label instead of wrapping them in one. */
function Field({
  label,
  children,
  wide = false,
  group = false,
}: {
  label: string;
  children: ReactNode;
  wide?: boolean;
  group?: boolean;
}) {
  const className = `flex min-w-0 flex-col gap-1 ${wide ? "col-span-2" : ""}`;
  const caption = <span className="agent-text-meta font-medium text-muted-foreground">{label}</span>;
  return group ? (
    <div role="group" aria-label={label} className={className}>
      {caption}
      {children}
    </div>
  ) : (
    <label className={className}>
      {caption}
      {children}
    </label>
  );
}

function Segments<T extends string>({
  value,
  options,
  onChange,
  name,
}: {
  value: T;
  options: { id: T; label: string }[];
  onChange(value: T): void;
  name: string;
}) {
  return (
    <div role="radiogroup" aria-label={name} className="inline-flex flex-wrap gap-1 rounded-md bg-muted p-0.5">
      {options.map((option) => (
        <button
          key={option.id}
          type="button"
          role="radio"
          aria-checked={option.id === value}
          className="rounded px-2.5 py-1 text-muted-foreground aria-checked:bg-background aria-checked:text-foreground aria-checked:shadow-sm"
          onClick={() => onChange(option.id)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

function WeekdayPicker({ value, onChange }: { value: string[]; onChange(days: string[]): void }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-wrap gap-1" data-testid="schedule-weekdays">
      {WEEKDAYS.map((day) => {
        const on = value.includes(day);
        return (
          <button
            key={day}
            type="button"
            aria-pressed={on}
            className="rounded-md border border-border px-2 py-1 aria-pressed:border-primary aria-pressed:bg-primary aria-pressed:text-primary-foreground"
            onClick={() => onChange(on ? value.filter((d) => d !== day) : [...value, day])}
          >
            {t(`${K}${WEEKDAY_KEYS[Number(day)]}`)}
          </button>
        );
      })}
    </div>
  );
}

/** The next run the form's schedule gives from now, or null; worked out again only when the schedule changes. */
function useNextRun(form: ScheduleFormState): string | null {
  const built = buildSchedule(form);
  const key = built ? JSON.stringify(built) : null;
  return useMemo(() => {
    if (!key) return null;
    const { kind, schedule } = JSON.parse(key) as NonNullable<typeof built>;
    return computeNextRun(kind, schedule, new Date())?.toISOString() ?? null;
  }, [key]);
}

/**
 * The add/edit dialog of a scheduled task; it shows the next run the schedule
 * gives before it is saved. The form is the dialog's own from `initial` on:
 * a key re-renders the dialog, not the schedule centre behind it.
 */
export function ScheduleTaskDialog({
  open,
  initial,
  projects,
  models,
  saving,
  onSave,
  onClose,
}: {
  open: boolean;
  initial: ScheduleFormState;
  projects: ChoiceOption[];
  models: ChoiceOption[];
  saving: boolean;
  onSave(form: ScheduleFormState): void;
  /** With the form as left, whose project the next new task starts with. */
  onClose(form: ScheduleFormState): void;
}) {
  const { t, i18n } = useTranslation();
  const [form, setForm] = useState(initial);
  // The name and the prompt are the fields' own: nothing else shows them, so
  // a key there re-renders nothing and they are read when the form is left.
  const texts = useRef({ name: initial.name, prompt: initial.prompt });
  // A new starting form: the text fields start again from it.
  const [shown, setShown] = useState({ initial, generation: 0 });
  if (initial !== shown.initial) {
    setShown({ initial, generation: shown.generation + 1 });
    setForm(initial);
    texts.current = { name: initial.name, prompt: initial.prompt };
  }
  const filled = () => ({ ...form, ...texts.current });
  const set = (change: Partial<ScheduleFormState>) => setForm((current) => ({ ...current, ...change }));
  /** A choice among listed options (the project, the model). */
  const choice = (name: "projectId" | "modelId", label: KeysAfter<typeof K>, options: ChoiceOption[]) => (
    <Field label={t(`${K}${label}`)}>
      <select className={INPUT} name={label} value={form[name]} onChange={(e) => set({ [name]: e.target.value })}>
        {options.map((o) => (
          <option key={o.id} value={o.id}>
            {o.name}
          </option>
        ))}
      </select>
    </Field>
  );
  /** A text field of the form, named and labelled. */
  const field = (name: TextField, label: KeysAfter<typeof K>, input: InputHTMLAttributes<HTMLInputElement>) => (
    <Field label={t(`${K}${label}`)}>
      <input
        {...input}
        className={INPUT}
        name={name}
        value={form[name]}
        onChange={(e) => set({ [name]: e.target.value })}
      />
    </Field>
  );
  const nextRunAt = useNextRun(form);
  const nextRunShown = useMemo(
    () => (nextRunAt ? formatDateTime(nextRunAt, i18n.language) : null),
    [nextRunAt, i18n.language],
  );
  const unitOptions = PERIOD_UNITS.map((id) => ({ id, label: t(`${K}${id}`) }));
  return (
    <Dialog.Root open={open} onOpenChange={(next) => (!next && !saving ? onClose(filled()) : undefined)}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content
          className="fixed top-1/2 left-1/2 z-50 flex max-h-[90vh] w-[36rem] max-w-[94vw] -translate-x-1/2 -translate-y-1/2 flex-col rounded-lg bg-background text-sm text-foreground shadow-xl"
          data-testid="schedule-task-dialog"
          aria-describedby={undefined}
        >
          <Dialog.Title className="px-5 pt-5 font-semibold">
            {t(form.editingTaskId ? `${K}editDialogTitle` : `${K}addTask`)}
          </Dialog.Title>
          <div className="grid min-h-0 grid-cols-2 gap-3 overflow-y-auto px-5 py-4">
            {choice("projectId", "project", projects)}
            {choice("modelId", "model", models)}
            <Field label={t(`${K}taskName`)} wide>
              <input
                key={`name:${shown.generation}`}
                className={INPUT}
                name="taskName"
                defaultValue={texts.current.name}
                placeholder={t(`${K}namePlaceholder`)}
                onChange={(e) => (texts.current.name = e.target.value)}
              />
            </Field>
            <textarea
              className={`${INPUT} col-span-2 min-h-24 resize-y`}
              name="prompt"
              aria-label={t(`${K}promptPlaceholder`)}
              placeholder={t(`${K}promptPlaceholder`)}
              key={`prompt:${shown.generation}`}
              defaultValue={texts.current.prompt}
              onChange={(e) => (texts.current.prompt = e.target.value)}
            />
            <Field label={t(`${K}permissionMode`)} wide group>
              <Segments
                name={t(`${K}permissionMode`)}
                value={form.permissionMode}
                options={PERMISSION_MODES.map((id) => ({ id, label: t(`${K}permission.${PERMISSION_KEYS[id]}`) }))}
                onChange={(permissionMode) => set({ permissionMode })}
              />
            </Field>
            <Field label={t(`${K}frequency`)} wide group>
              <Segments<Frequency>
                name={t(`${K}frequency`)}
                value={form.frequency}
                options={(["period", "interval", "once"] as const).map((id) => ({ id, label: t(`${K}${id}`) }))}
                onChange={(frequency) => set({ frequency })}
              />
            </Field>
            {form.frequency === "period" ? (
              <>
                <Field label={t(`${K}periodUnit`)}>
                  <select
                    className={INPUT}
                    name="periodUnit"
                    value={form.periodUnit}
                    onChange={(e) => set({ periodUnit: e.target.value as PeriodUnit })}
                  >
                    {unitOptions.map((o) => (
                      <option key={o.id} value={o.id}>
                        {o.label}
                      </option>
                    ))}
                  </select>
                </Field>
                {field("time", "time", { type: "time" })}
                {form.periodUnit === "weekly" || form.periodUnit === "biweekly" ? (
                  <Field label={t(`${K}executeWeekdays`)} wide group>
                    <WeekdayPicker value={form.periodWeekdays} onChange={(periodWeekdays) => set({ periodWeekdays })} />
                  </Field>
                ) : null}
                {form.periodUnit === "biweekly"
                  ? field("biweeklyAnchorDate", "biweeklyAnchorDate", { type: "date" })
                  : null}
                {form.periodUnit === "monthly"
                  ? field("dayOfMonth", "dayOfMonth", { type: "number", min: 1, max: 31 })
                  : null}
                {form.periodUnit === "yearly" ? (
                  <>
                    {field("month", "month", { type: "number", min: 1, max: 12 })}
                    {field("yearlyDay", "dayOfMonth", { type: "number", min: 1, max: 31 })}
                  </>
                ) : null}
              </>
            ) : null}
            {form.frequency === "interval" ? (
              <>
                <Field label={t(`${K}intervalValue`)}>
                  <input
                    className={INPUT}
                    type="number"
                    min={1}
                    name="intervalValue"
                    value={form.intervalValue}
                    onChange={(e) => {
                      const value = e.target.value;
                      setForm((current) => changeInterval(current, { value }, new Date()));
                    }}
                  />
                </Field>
                <Field label={t(`${K}intervalUnit`)}>
                  <select
                    className={INPUT}
                    name="intervalUnit"
                    value={form.intervalUnit}
                    onChange={(e) => {
                      const unit = e.target.value as IntervalUnit;
                      setForm((current) => changeInterval(current, { unit }, new Date()));
                    }}
                  >
                    <option value="minutes">{t(`${K}minutes`)}</option>
                    <option value="hours">{t(`${K}hours`)}</option>
                  </select>
                </Field>
                <Field label={t(`${K}executeWeekdays`)} wide group>
                  <WeekdayPicker
                    value={form.intervalWeekdays}
                    onChange={(intervalWeekdays) => set({ intervalWeekdays })}
                  />
                </Field>
                <Field label={t(`${K}intervalAnchorAt`)}>
                  <input
                    className={INPUT}
                    type="datetime-local"
                    name="intervalAnchorAt"
                    value={localDateTime(new Date(form.intervalAnchorAt))}
                    onChange={(e) => {
                      const at = new Date(e.target.value);
                      if (!Number.isNaN(at.getTime()))
                        set({ intervalAnchorAt: at.toISOString(), intervalAnchorSetByHand: true });
                    }}
                  />
                </Field>
              </>
            ) : null}
            {form.frequency === "once" ? field("onceAt", "onceAt", { type: "datetime-local" }) : null}
          </div>
          <div className="flex items-center gap-2 border-t border-border px-5 py-3">
            <p
              className={`agent-text-meta min-w-0 flex-1 truncate ${nextRunAt ? "text-muted-foreground" : "text-destructive"}`}
              data-testid="schedule-next-run-preview"
            >
              {nextRunAt ? t(`${K}nextRunPreview`, { value: nextRunShown }) : t(`${K}noNextRun`)}
            </p>
            <button
              type="button"
              className="rounded-md border border-border px-3 py-1.5"
              disabled={saving}
              onClick={() => onClose(filled())}
            >
              {t("common.cancel")}
            </button>
            <button
              type="button"
              className="flex items-center gap-1.5 rounded-md bg-primary px-3 py-1.5 text-primary-foreground disabled:opacity-50"
              disabled={saving || projects.length === 0 || models.length === 0}
              onClick={() => onSave(filled())}
              data-testid="schedule-save"
            >
              {saving ? <Spinner className="size-3.5" /> : null}
              {t(`${K}save`)}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

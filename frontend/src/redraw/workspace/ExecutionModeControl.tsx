import type { TOptions } from "i18next";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { TextName } from "../../shared/lib/textKeys";
import { Spinner } from "../../shared/ui/Spinner";
import {
  buildRedrawExecutionPolicy,
  defaultAutoBudget,
  redrawCheckpointOrder,
  type RedrawAssetImageStrategy,
  type RedrawCheckpoint,
  type RedrawExecutionPolicy,
  type RedrawMode,
  type RedrawOnboardingStatus,
  type RedrawVoiceStrategy,
} from "../executionPolicy";
import { redrawTextKey, type RedrawTextName } from "./controlParts";
import { shownError } from "../../shared/lib/nativeRefusals";

type StrategyText = TextName<"agent.desktop.redrawWorkspace.strategy">;

const modes: RedrawMode[] = ["fast", "guided", "custom"];
const assetStrategies: Array<[RedrawAssetImageStrategy, StrategyText]> = [
  ["generate", "generate"],
  ["user_upload", "userUpload"],
  ["mixed", "mixed"],
];
const voiceStrategies: Array<[RedrawVoiceStrategy, StrategyText]> = [
  ["auto", "auto"],
  ["generate_reference", "generateReference"],
  ["user_upload", "userUpload"],
  ["unbound", "unbound"],
  ["mixed", "mixed"],
];
// The checkpoints a user may choose: those after the target style.
const optionalCheckpoints = redrawCheckpointOrder.slice(redrawCheckpointOrder.indexOf("target_style") + 1) as Exclude<
  RedrawCheckpoint,
  "requirements" | "delivery_spec" | "target_style"
>[];

interface Props {
  policy: RedrawExecutionPolicy;
  status: RedrawOnboardingStatus;
  episodeCodes: string[];
  onSave?(policy: RedrawExecutionPolicy): Promise<void>;
}

/** The choice of how much of the redraw runs on its own, written to the project as a policy. */
export function ExecutionModeControl({ policy, status, episodeCodes, onSave }: Props) {
  const { t } = useTranslation();
  const k = (key: RedrawTextName, options?: TOptions) => t(redrawTextKey(key), options);
  const current = status === "selected" ? policy : null;
  const initialMode = (): RedrawMode | null => current?.mode ?? (status === "selection_required" ? null : "guided");
  const [mode, setMode] = useState<RedrawMode | null>(initialMode);
  const [assetStrategy, setAssetStrategy] = useState<RedrawAssetImageStrategy>(
    current?.assetImageStrategy ?? "generate",
  );
  const [voiceStrategy, setVoiceStrategy] = useState<RedrawVoiceStrategy>(current?.voiceStrategy ?? "auto");
  const [checkpoints, setCheckpoints] = useState<RedrawCheckpoint[]>(current?.manualCheckpoints ?? []);
  const [budget, setBudget] = useState(String(current?.maxTotalCredits ?? defaultAutoBudget));
  const [saving, setSaving] = useState(false);
  // The failure, said in the page's language of the moment.
  const [error, setError] = useState<{ failure: unknown } | null>(null);

  // A new status or stored policy starts the choice over from what is stored.
  useEffect(() => {
    setMode(initialMode());
    setAssetStrategy(current?.assetImageStrategy ?? "generate");
    setVoiceStrategy(current?.voiceStrategy ?? "auto");
    setCheckpoints(current?.manualCheckpoints ?? []);
    setBudget(String(current?.maxTotalCredits ?? defaultAutoBudget));
    setError(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [status, current]);

  const choose = (next: RedrawMode) => {
    if (next !== mode) setError(null);
    setMode(next);
    if (next === "fast") {
      setAssetStrategy("generate");
      setVoiceStrategy("auto");
    }
    if (next === "fast" || next === "custom") setCheckpoints([]);
  };

  const apply = async () => {
    if (!mode || !onSave) return;
    setError(null);
    setSaving(true);
    try {
      const quotesManual = mode === "custom" && checkpoints.includes("video_quote");
      const built = buildRedrawExecutionPolicy({
        mode,
        episodeScope: episodeCodes,
        manualCheckpoints: checkpoints,
        assetImageStrategy: mode === "guided" ? "generate" : assetStrategy,
        voiceStrategy: mode === "guided" ? "auto" : voiceStrategy,
        subtitleStrategy: "auto",
        maxTotalCredits: mode === "guided" || quotesManual ? null : budget.trim() === "" ? 0 : Number(budget),
      });
      await onSave(built);
    } catch (caught) {
      setError({ failure: caught });
    } finally {
      setSaving(false);
    }
  };

  const required = status === "selection_required";
  const badge = required ? k("executionModeUnselected") : k(`executionModeName.${current?.mode ?? "guided"}`);
  return (
    <section
      className={`flex flex-col gap-3 rounded-lg border p-3 ${required ? "border-amber-500/60 bg-amber-500/10" : "border-border"}`}
      role={required ? "alert" : undefined}
      data-testid="redraw-execution-mode"
      data-status={status}
    >
      <header className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <h3 className="font-medium">{required ? k("executionModeSelectionTitle") : k("executionMode")}</h3>
          <p className="agent-text-meta text-muted-foreground">
            {required ? k("executionModeSelectionHint") : k("executionModeHint")}
          </p>
        </div>
        <span className="agent-text-meta shrink-0 rounded-full bg-muted px-2 py-0.5" data-testid="redraw-mode-badge">
          {badge}
        </span>
      </header>
      {policy.invalidReason ? (
        <p className="agent-text-meta text-destructive" data-testid="redraw-policy-invalid">
          {k("executionPolicyInvalid")}
        </p>
      ) : null}
      <div className="grid grid-cols-1 gap-2 sm:grid-cols-3" role="radiogroup" aria-label={k("executionMode")}>
        {modes.map((id) => (
          <button
            key={id}
            type="button"
            role="radio"
            aria-checked={mode === id}
            onClick={() => choose(id)}
            className="flex flex-col gap-1 rounded-md border border-border p-2 text-left hover:bg-accent aria-checked:border-primary aria-checked:bg-primary/10"
            data-testid={`redraw-mode-${id}`}
          >
            <span className="font-medium">{k(`executionModeName.${id}`)}</span>
            <span className="agent-text-meta text-muted-foreground">{k(`executionModeDescription.${id}`)}</span>
          </button>
        ))}
      </div>
      {mode === "fast" || mode === "custom" ? (
        <label className="flex items-center gap-2">
          <span className="agent-text-caption min-w-0 flex-1">{k("maxTotalCredits")}</span>
          <input
            type="number"
            min={1}
            value={budget}
            onChange={(event) => setBudget(event.target.value)}
            className="w-32 rounded-md border border-input bg-background px-2 py-1"
            data-testid="redraw-budget"
          />
        </label>
      ) : null}
      {mode === "custom" ? (
        <>
          <StrategySelect
            label={k("assetImageStrategy")}
            value={assetStrategy}
            options={assetStrategies.map(([value, key]) => [value, k(`strategy.${key}`)])}
            onChange={(value) => setAssetStrategy(value as RedrawAssetImageStrategy)}
          />
          <StrategySelect
            label={k("voiceStrategy")}
            value={voiceStrategy}
            options={voiceStrategies.map(([value, key]) => [value, k(`strategy.${key}`)])}
            onChange={(value) => setVoiceStrategy(value as RedrawVoiceStrategy)}
          />
          <fieldset className="flex flex-col gap-1">
            <legend className="agent-text-caption mb-1">{k("manualCheckpoints")}</legend>
            <div className="grid grid-cols-1 gap-1 sm:grid-cols-2">
              {optionalCheckpoints.map((id) => (
                <label key={id} className="agent-text-caption flex items-center gap-2">
                  <input
                    type="checkbox"
                    checked={checkpoints.includes(id)}
                    onChange={(event) =>
                      setCheckpoints((list) =>
                        event.target.checked ? [...list, id] : list.filter((other) => other !== id),
                      )
                    }
                  />
                  {k(`checkpoint.${id}`)}
                </label>
              ))}
            </div>
          </fieldset>
        </>
      ) : null}
      {error ? (
        <p className="agent-text-meta text-destructive" role="status" data-testid="redraw-mode-error">
          {shownError(error.failure, t)}
        </p>
      ) : null}
      <button
        type="button"
        disabled={saving || !onSave || !mode}
        onClick={() => void apply()}
        className="flex items-center justify-center gap-2 self-end rounded-md bg-primary px-3 py-1.5 text-primary-foreground disabled:opacity-50"
        data-testid="redraw-mode-apply"
      >
        {saving ? <Spinner className="size-3.5" /> : null}
        {saving ? k("executionPolicySaving") : k("executionPolicySave")}
      </button>
    </section>
  );
}

function StrategySelect({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: string;
  options: Array<[string, string]>;
  onChange(value: string): void;
}) {
  return (
    <label className="flex items-center gap-2">
      <span className="agent-text-caption min-w-0 flex-1">{label}</span>
      <select
        value={value}
        onChange={(event) => onChange(event.target.value)}
        className="rounded-md border border-input bg-background px-2 py-1"
      >
        {options.map(([id, text]) => (
          <option key={id} value={id}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

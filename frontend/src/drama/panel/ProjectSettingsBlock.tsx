import { ChevronDown, ChevronUp, FileJson, Loader2 } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { deliveryAspectRatios, type DramaProjectConfig } from "../model/projectConfig";
import { withNarratorDefault } from "./settingsDraft";
import { dramaWorkspaceKey as k } from "../../locales";

function Chip({ label, value, unset }: { label: string; value: string; unset: boolean }) {
  return (
    <span
      className={`inline-flex max-w-full items-center gap-1 truncate rounded-full border px-2 py-0.5 text-xs ${
        unset ? "border-destructive/50 text-destructive" : "border-border text-muted-foreground"
      }`}
    >
      <span>{label}</span>
      <span className={unset ? "" : "text-foreground"}>{value}</span>
    </span>
  );
}

function Choice({
  options,
  value,
  onChange,
  label,
}: {
  options: { id: string; label: string }[];
  value: string;
  onChange(id: string): void;
  label: string;
}) {
  return (
    <div role="radiogroup" aria-label={label} className="flex flex-wrap gap-1">
      {options.map((o) => (
        <button
          key={o.id}
          type="button"
          role="radio"
          aria-checked={value === o.id}
          onClick={() => onChange(o.id)}
          className="rounded-md border border-border px-2 py-0.5 text-xs aria-checked:border-primary aria-checked:bg-primary aria-checked:text-primary-foreground"
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="grid grid-cols-[7rem_1fr] items-start gap-2">
      <span className="pt-0.5 text-xs text-muted-foreground">{label}</span>
      <div className="min-w-0">{children}</div>
    </div>
  );
}

/** The stored settings, each with its value or that it is not set. */
function SettingChips({ stored }: { stored: DramaProjectConfig }) {
  const { t } = useTranslation();
  const language = stored.scriptLanguage
    ? t(k(stored.scriptLanguage === "en" ? "languageEn" : "languageZh"))
    : undefined;
  const mode = stored.narrativeMode
    ? t(k(stored.narrativeMode === "commentary" ? "narrativeModeCommentary" : "narrativeModeStory"))
    : undefined;
  const settings: [label: string, value: string | undefined, unset: string][] = [
    [
      t(k("deliveryAspectRatio")),
      stored.deliveryVideoAspectRatio || stored.aspectRatio,
      t(k("deliveryAspectRatioUnset")),
    ],
    [t(k("assetImageAspectRatio")), stored.assetImageAspectRatio || "16:9", ""],
    [t(k("scriptLanguage")), language, t(k("scriptLanguageUnset"))],
    [t(k("narrativeMode")), mode, t(k("narrativeModeUnset"))],
    [t(k("visualStyle")), stored.visualStyleName, t(k("visualStyleUnset"))],
  ];
  return settings.map(([label, value, unset]) => (
    <Chip key={label} label={label} value={value || unset} unset={!value} />
  ));
}

export function ProjectSettingsBlock({
  projectName,
  loading,
  unreadable,
  stored,
  draft,
  onDraftChange,
  expanded,
  onExpandedChange,
  configPath,
  onOpenConfig,
  saving,
  dirty,
  onSave,
  onOpenGallery,
}: {
  projectName: string;
  loading: boolean;
  /** The settings document is there but could not be read: its values are not known, not unset. */
  unreadable: boolean;
  stored: DramaProjectConfig;
  draft: DramaProjectConfig;
  onDraftChange(draft: DramaProjectConfig): void;
  expanded: boolean;
  onExpandedChange(expanded: boolean): void;
  configPath: string | null;
  onOpenConfig(path: string): void;
  saving: boolean;
  dirty: boolean;
  onSave(): void;
  onOpenGallery(): void;
}) {
  const { t } = useTranslation();
  const set = (patch: Partial<DramaProjectConfig>) => onDraftChange({ ...draft, ...patch });
  const draftRatio = draft.deliveryVideoAspectRatio || draft.aspectRatio;
  return (
    <div className="flex flex-col gap-2 rounded-lg border border-border p-3" data-testid="drama-project-title">
      <div className="flex items-center gap-2">
        <span className="min-w-0 flex-1 truncate font-medium">{projectName}</span>
        {loading ? <Loader2 className="size-3.5 animate-spin text-muted-foreground" /> : null}
        <button
          type="button"
          onClick={() => onExpandedChange(!expanded)}
          className="flex items-center gap-1 rounded px-1.5 py-0.5 text-xs text-primary hover:bg-accent"
          data-testid="drama-settings-toggle"
        >
          {t(k(expanded ? "collapseConfig" : "editConfig"))}
          {expanded ? <ChevronUp className="size-3.5" /> : <ChevronDown className="size-3.5" />}
        </button>
      </div>
      <div className="flex flex-wrap gap-1" data-testid="drama-settings-chips">
        {unreadable ? (
          <Chip label={t(k("config"))} value={t(k("unreadable"))} unset />
        ) : (
          <SettingChips stored={stored} />
        )}
      </div>
      {expanded ? (
        <div className="flex flex-col gap-2 border-t border-border pt-2" data-testid="drama-settings-editor">
          <div className="flex items-center gap-2">
            <span className="flex-1 text-sm font-medium">{t(k("config"))}</span>
            {configPath ? (
              <button
                type="button"
                onClick={() => onOpenConfig(configPath)}
                className="flex items-center gap-1 rounded px-1.5 py-0.5 text-xs hover:bg-accent"
              >
                <FileJson className="size-3.5" />
                {t(k("openConfig"))}
              </button>
            ) : null}
            <button
              type="button"
              disabled={saving}
              onClick={onSave}
              data-testid="drama-save-config"
              className={`rounded-md px-2 py-1 text-xs disabled:opacity-50 ${
                dirty ? "bg-primary text-primary-foreground" : "border border-border hover:bg-accent"
              }`}
            >
              {t(k("saveConfig"))}
            </button>
          </div>
          <Field label={t(k("deliveryAspectRatio"))}>
            <Choice
              label={t(k("selectAspectRatio"))}
              value={draftRatio}
              options={deliveryAspectRatios.map((r) => ({ id: r, label: r }))}
              onChange={(r) =>
                set({
                  aspectRatio: r,
                  deliveryVideoAspectRatio: r,
                  assetImageAspectRatio: draft.assetImageAspectRatio || "16:9",
                })
              }
            />
          </Field>
          <Field label={t(k("assetImageAspectRatio"))}>
            <span className="text-xs">{draft.assetImageAspectRatio || "16:9"}</span>
          </Field>
          <Field label={t(k("scriptLanguage"))}>
            <Choice
              label={t(k("selectScriptLanguage"))}
              value={draft.scriptLanguage}
              options={[
                { id: "zh", label: t(k("languageZh")) },
                { id: "en", label: t(k("languageEn")) },
              ]}
              onChange={(id) => set({ scriptLanguage: id as DramaProjectConfig["scriptLanguage"] })}
            />
          </Field>
          <Field label={t(k("narrativeMode"))}>
            <Choice
              label={t(k("selectNarrativeMode"))}
              value={draft.narrativeMode}
              options={[
                { id: "story", label: t(k("narrativeModeStory")) },
                { id: "commentary", label: t(k("narrativeModeCommentary")) },
              ]}
              onChange={(id) =>
                onDraftChange(
                  withNarratorDefault({ ...draft, narrativeMode: id as DramaProjectConfig["narrativeMode"] }),
                )
              }
            />
            <p className="agent-text-meta mt-1 text-muted-foreground" data-testid="drama-narrative-mode-description">
              {t(
                k(
                  draft.narrativeMode === "commentary"
                    ? "narrativeModeCommentaryDescription"
                    : draft.narrativeMode === "story"
                      ? "narrativeModeStoryDescription"
                      : "narrativeModeDescriptionUnset",
                ),
              )}
            </p>
          </Field>
          <Field label={t(k("visualStyle"))}>
            <div className="flex flex-wrap items-center gap-1.5">
              <input
                value={draft.visualStyleName}
                onChange={(e) => set({ visualStyleName: e.target.value, visualStyleDescription: "" })}
                placeholder={t(k("visualStyleBrowsePlaceholder"))}
                aria-label={t(k("visualStyle"))}
                data-testid="drama-visual-style-input"
                className="min-w-0 flex-[1_1_12rem] rounded-md border border-input bg-background px-2 py-1 text-xs"
              />
              <span className="rounded bg-muted px-1.5 py-0.5 text-xs text-muted-foreground">
                {t(k(draft.visualStyleName.trim() ? "visualStyleSelected" : "visualStyleUnselected"))}
              </span>
              <button
                type="button"
                onClick={onOpenGallery}
                data-testid="drama-open-style-gallery"
                className="rounded-md border border-border px-2 py-0.5 text-xs hover:bg-accent"
              >
                {t(k("openVisualStyleGallery"))}
              </button>
            </div>
          </Field>
        </div>
      ) : null}
    </div>
  );
}

import { LoaderCircle, Maximize2, RotateCcw, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { errorMessageOf, frontendLogger, type WorkspaceFilePreview } from "../../bridge";
import { FileChangedQuestion } from "../../shared/ui/FileChangedQuestion";
import { CanvasMedia } from "../frame";
import { isImagePath, isVideoPath, type WorkspaceEntry } from "../media";
import { MediaPreview } from "./MediaPreview";
import type { InspectorSelection } from "./promptSources";
import { regeneratesVideo, regenerationInstruction, regenerationKeyOf } from "./regeneration";
import { usePromptEditor, type InspectorCanvasAction } from "./usePromptEditor";
import type { PendingRegeneration } from "./usePendingRegeneration";
import { keepClear } from "../../shared/ui/clearCorner";
import { Tooltip } from "../../shared/ui/Tooltip";
import { RefusedDocuments } from "../../shared/ui/RefusedDocuments";

export type { InspectorCanvasAction } from "./usePromptEditor";

const K = "agent.desktop.skillCanvas.assetCanvas";
const E = "agent.desktop.skillCanvas.redrawEpisodeCanvas";

export interface AssetPromptInspectorProps {
  selection: InspectorSelection;
  projectId: string;
  projectPath: string;
  /** The files that may hold the prompt, in the order they are searched. */
  candidates: readonly string[];
  /** The project's file listing: a change of a prompt file on disk reloads the prompt. */
  entries?: readonly WorkspaceEntry[];
  /** A change flashes the prompt (after the canvas rewrote it). */
  flashVersion?: number;
  /** The canvas's pending regenerations; with the instruction handler, Regenerate is offered. */
  regeneration?: PendingRegeneration;
  onSubmitAgentInstruction?(text: string): Promise<boolean>;
  /** Saves redraw storyboard prompts and switches their use for the video. */
  onRunRedrawCanvasAction?: InspectorCanvasAction;
  onClose(): void;
  onPromptSaved?(saved: { path: string; file?: WorkspaceFilePreview; text: string }): void;
}

/** The panel over a canvas with an item's media and the prompt that made it, editable in its own file. */
export function AssetPromptInspector(props: AssetPromptInspectorProps) {
  // A new selection starts a fresh editor.
  return <Inspector key={`${props.selection.id}\n${props.candidates.join("\n")}`} {...props} />;
}

function Inspector({
  selection,
  projectId,
  projectPath,
  candidates,
  entries,
  flashVersion = 0,
  regeneration,
  onSubmitAgentInstruction,
  onRunRedrawCanvasAction,
  onClose,
  onPromptSaved,
}: AssetPromptInspectorProps) {
  const { t } = useTranslation();
  const [previewing, setPreviewing] = useState(false);
  const mediaKey = regenerationKeyOf(selection.media);
  const pending = regeneration?.stateForPath(mediaKey) ?? null;
  const editor = usePromptEditor({ selection, projectId, candidates, entries, onRunRedrawCanvasAction, onPromptSaved });
  const { loading, source, text, dirty, generated, status, error } = editor;
  // The switch shows the stored value until a switch here succeeded; a newer
  // stored value wins again.
  const storedUse = selection.storyboard?.usedForVideo ?? false;
  const [switched, setSwitched] = useState<{ from: boolean; to: boolean } | null>(null);
  const usedForVideo = switched?.from === storedUse ? switched.to : storedUse;
  const [switching, setSwitching] = useState(false);

  // The canvas rewrote the group's prompt: show the new text, and let the
  // prompt pulse a moment so the change is seen.
  const [flashing, setFlashing] = useState(false);
  const groupPrompt = useRef(selection.episodeGroup?.promptText);
  groupPrompt.current = selection.episodeGroup?.promptText;
  const replaceSaved = useRef(editor.replaceSaved);
  replaceSaved.current = editor.replaceSaved;
  useEffect(() => {
    if (flashVersion === 0) return;
    setFlashing(true);
    const timer = window.setTimeout(() => setFlashing(false), 1400);
    if (groupPrompt.current !== undefined) replaceSaved.current(groupPrompt.current);
    return () => window.clearTimeout(timer);
  }, [flashVersion]);

  // An edited prompt, or one whose file does not exist yet, is saved first,
  // so the agent reads what the user sees.
  const regenerate = async () => {
    if (!regeneration || !onSubmitAgentInstruction || pending) return;
    if ((dirty || source?.exists === false) && !(await editor.save())) return;
    const instruction = regenerationInstruction(t, selection, text, source?.path ?? "", {
      mainImagePath: selection.referenceMainImagePath,
      referenceImagePath: selection.referenceImagePath,
    });
    if (!instruction.trim()) return;
    const fingerprint = regeneration.markPending(mediaKey);
    const sent = await onSubmitAgentInstruction(instruction).catch(() => false);
    if (!sent) regeneration.clearPending(mediaKey, fingerprint);
  };

  const switchVideoUse = async () => {
    const story = selection.storyboard;
    if (!story || !onRunRedrawCanvasAction) return;
    setSwitching(true);
    try {
      const result = await onRunRedrawCanvasAction({
        action: "set-group-storyboard-video-reference",
        payload: { episode: story.episode, group: story.group, usedForVideo: !usedForVideo },
      });
      if (!result.ok) throw new Error(result.errors?.[0] || "failed");
      setSwitched({ from: storedUse, to: !usedForVideo });
    } catch (failure) {
      void frontendLogger.error("[SkillCanvasPage] Failed to update storyboard video reference", {
        error: errorMessageOf(failure),
      });
    } finally {
      setSwitching(false);
    }
  };

  const busy = loading || status === "saving";
  const previewable = !!selection.media && (isImagePath(selection.media.path) || isVideoPath(selection.media.path));
  const statusText =
    status === "saving"
      ? t(`${K}.promptSaving`)
      : status === "saved"
        ? t(`${K}.promptSaved`)
        : status === "error" && !error
          ? t(`${K}.promptSaveFailed`)
          : "";
  return (
    <aside
      data-asset-prompt-inspector
      {...keepClear}
      data-testid="asset-prompt-inspector"
      aria-label={t(`${K}.inspectorLabel`, { name: selection.assetName })}
      className="nodrag nopan nowheel absolute top-3 right-3 bottom-20 z-30 flex w-96 max-w-[calc(100%-1.5rem)] flex-col overflow-hidden rounded-lg border border-border bg-background shadow-xl"
      onClick={(event) => event.stopPropagation()}
    >
      <header className="flex items-center gap-2 border-b border-border px-3 py-2">
        <h3 className="min-w-0 flex-1 truncate text-sm font-medium">{selection.assetName}</h3>
        <button
          type="button"
          className="grid size-7 place-items-center rounded-md hover:bg-accent"
          aria-label={t(`${K}.closeInspector`)}
          onClick={onClose}
          data-testid="asset-prompt-inspector-close"
        >
          <X className="size-4" />
        </button>
      </header>
      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-3">
        <figure className="flex flex-col gap-1">
          <div className="relative aspect-video w-full overflow-hidden rounded-md">
            <CanvasMedia
              media={selection.media}
              projectPath={projectPath}
              objectFit="contain"
              videoMode="player"
              audioMode="player"
            />
            {pending ? (
              <div
                className="absolute inset-0 grid place-items-center bg-black/55 text-sm text-white"
                data-testid="asset-regeneration-pending"
              >
                <span className="flex items-center gap-2">
                  <LoaderCircle className="size-4 animate-spin" />
                  {t(`${K}.regenerationPending`)} <Elapsed since={pending.startedAt} />
                </span>
              </div>
            ) : null}
          </div>
          <figcaption className="flex items-center gap-2 text-xs text-muted-foreground">
            <span className="min-w-0 flex-1 truncate">{selection.mediaLabel}</span>
            {previewable ? (
              <button
                type="button"
                className="flex items-center gap-1 rounded px-1.5 py-0.5 hover:bg-accent hover:text-foreground"
                onClick={() => setPreviewing(true)}
                data-testid="asset-open-media-preview"
              >
                <Maximize2 className="size-3.5" />
                {t(`${K}.openMediaPreview`)}
              </button>
            ) : null}
          </figcaption>
          {previewable && selection.media ? (
            <MediaPreview
              media={selection.media}
              projectPath={projectPath}
              open={previewing}
              onClose={() => setPreviewing(false)}
            />
          ) : null}
        </figure>
        {selection.storyboard ? (
          <Tooltip label={t(`${E}.usedForVideoHint`)}>
            <label className="flex items-start gap-2 text-sm">
              <input
                type="checkbox"
                role="switch"
                className="mt-0.5 size-4 accent-primary"
                checked={usedForVideo}
                disabled={!onRunRedrawCanvasAction || switching}
                onChange={() => void switchVideoUse()}
                data-testid="asset-storyboard-used-for-video"
              />
              <span className="flex flex-col">
                <span>{t(`${E}.usedForVideo`)}</span>
                <span className="text-xs text-muted-foreground">{t(`${E}.usedForVideoHint`)}</span>
              </span>
            </label>
          </Tooltip>
        ) : null}
        {selection.promptEnabled ? (
          <section
            className={`flex min-h-0 flex-1 flex-col gap-2 rounded-md ${flashing ? "animate-pulse ring-2 ring-primary/50" : ""}`}
            data-testid="asset-prompt-section"
          >
            <div className="flex items-center gap-2 text-sm">
              <span className="flex-1 font-medium">{t(`${K}.promptLabel`)}</span>
              <span
                className={`text-xs ${status === "error" ? "text-destructive" : "text-muted-foreground"}`}
                data-testid="asset-prompt-status"
              >
                {statusText}
              </span>
              <button
                type="button"
                className="rounded px-1.5 py-0.5 text-xs text-primary hover:bg-accent disabled:text-muted-foreground disabled:opacity-50"
                disabled={!source || busy || generated === "" || generated === text}
                onClick={editor.restoreSystem}
                data-testid="asset-prompt-restore"
              >
                {t(`${K}.promptRestoreSystem`)}
              </button>
            </div>
            <RefusedDocuments refused={editor.refused} />
            {status === "error" && error ? (
              <p className="text-xs break-words text-destructive" role="alert" data-testid="asset-prompt-error">
                {t(`${K}.promptSaveFailedWhy`, { error })}
              </p>
            ) : null}
            <textarea
              className="min-h-32 flex-1 resize-none rounded-md border border-border bg-background p-2 text-sm leading-relaxed outline-none focus:ring-2 focus:ring-ring disabled:opacity-60"
              value={loading ? t(`${K}.promptLoading`) : text}
              placeholder={source ? "" : t(`${K}.promptMissing`)}
              disabled={busy}
              onChange={(event) => editor.edit(event.target.value)}
              aria-label={t(`${K}.promptLabel`)}
              data-testid="asset-prompt-editor"
            />
            <div className="flex justify-end gap-2">
              {regeneration && onSubmitAgentInstruction ? (
                <button
                  type="button"
                  className="flex items-center gap-1.5 rounded-md border border-border px-3 py-1.5 text-sm hover:bg-accent disabled:opacity-50"
                  disabled={busy || !!pending}
                  onClick={() => void regenerate()}
                  data-testid="asset-regenerate"
                >
                  {pending ? (
                    <>
                      <LoaderCircle className="size-4 animate-spin" />
                      {t(`${K}.regenerationPending`)} <Elapsed since={pending.startedAt} />
                    </>
                  ) : (
                    <>
                      <RotateCcw className="size-4" />
                      {t(`${K}.${regeneratesVideo(selection) ? "regenerateVideo" : "regenerateImage"}`)}
                    </>
                  )}
                </button>
              ) : null}
              <button
                type="button"
                className="rounded-md bg-primary px-3 py-1.5 text-sm text-primary-foreground disabled:opacity-50"
                disabled={!source || busy}
                onClick={() => void editor.save()}
                data-testid="asset-prompt-save"
              >
                {t(`${K}.promptSave`)}
              </button>
            </div>
          </section>
        ) : null}
      </div>
      <FileChangedQuestion
        isOpen={editor.changed !== null}
        deleted={editor.deleted}
        path={editor.path}
        disabled={status === "saving"}
        onOverwrite={() => void editor.overwriteChanged()}
        onReload={editor.takeChanged}
        onKeepEditing={editor.keepEditing}
      />
    </aside>
  );
}

/** Minutes and seconds since a moment, refreshed every second. */
function Elapsed({ since }: { since: number }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, []);
  return <span className="tabular-nums">{elapsedText(now - since)}</span>;
}

export const elapsedText = (ms: number) => {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
};

import { X } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invokeCommand, type WorkspaceFilePreview } from "../../bridge";
import { CanvasMedia } from "../../shared/canvas/frame";
import { readProjectText } from "../projectText";
import { findPrompt, savePrompt, type InspectorSelection, type PromptSource } from "./promptSources";

const K = "agent.desktop.skillCanvas.assetCanvas";

export interface AssetPromptInspectorProps {
  selection: InspectorSelection;
  projectId: string;
  projectPath: string;
  /** The files that may hold the prompt, in the order they are searched. */
  candidates: readonly string[];
  /** A change flashes the prompt (after the canvas rewrote it). */
  flashVersion?: number;
  onClose(): void;
  onPromptSaved?(saved: { path: string; file: WorkspaceFilePreview; text: string }): void;
}

type Status = "idle" | "saving" | "saved" | "error";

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
  flashVersion = 0,
  onClose,
  onPromptSaved,
}: AssetPromptInspectorProps) {
  const { t } = useTranslation();
  const [loading, setLoading] = useState(selection.promptEnabled);
  const [source, setSource] = useState<PromptSource | null>(null);
  const [text, setText] = useState("");
  const [saved, setSaved] = useState("");
  const [status, setStatus] = useState<Status>("idle");
  const [error, setError] = useState("");

  useEffect(() => {
    if (!selection.promptEnabled) return;
    let live = true;
    void (async () => {
      for (const path of candidates) {
        const content = await readProjectText(projectId, path);
        const found = content === null ? null : findPrompt(path, content, selection);
        if (!found) continue;
        if (!live) return;
        setSource(found.source);
        setText(found.text || selection.episodeGroup?.promptText || "");
        setSaved(found.text);
        setLoading(false);
        return;
      }
      if (!live) return;
      setText(selection.episodeGroup?.promptText ?? "");
      setLoading(false);
    })();
    return () => {
      live = false;
    };
  }, [candidates, projectId, selection]);

  // The canvas rewrote the group's prompt: show the new text.
  useEffect(() => {
    if (flashVersion === 0 || !selection.episodeGroup) return;
    setText(selection.episodeGroup.promptText);
    setSaved(selection.episodeGroup.promptText);
  }, [flashVersion, selection.episodeGroup]);

  const save = async () => {
    if (!source) return;
    setStatus("saving");
    setError("");
    try {
      const current = (await invokeCommand("project_read_workspace_file", { projectId, path: source.path })).content;
      const result = savePrompt(current, source, selection, text);
      if (!result.ok) throw new Error(result.error);
      const file = await invokeCommand("project_write_workspace_file", {
        projectId,
        path: source.path,
        content: result.content,
      });
      setSaved(text);
      setStatus("saved");
      onPromptSaved?.({ path: source.path, file, text });
    } catch (failure) {
      setStatus("error");
      setError(failure instanceof Error ? failure.message : String(failure));
    }
  };

  const busy = loading || status === "saving";
  const statusText =
    status === "saving"
      ? t(`${K}.promptSaving`)
      : status === "saved"
        ? t(`${K}.promptSaved`)
        : status === "error"
          ? t(`${K}.promptSaveFailed`)
          : "";
  return (
    <aside
      data-asset-prompt-inspector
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
          <div className="aspect-video w-full overflow-hidden rounded-md">
            <CanvasMedia
              media={selection.media}
              projectPath={projectPath}
              objectFit="contain"
              videoMode="player"
              audioMode="player"
            />
          </div>
          <figcaption className="text-xs text-muted-foreground">{selection.mediaLabel}</figcaption>
        </figure>
        {selection.promptEnabled ? (
          <section className="flex min-h-0 flex-1 flex-col gap-2">
            <div className="flex items-center gap-2 text-sm">
              <span className="flex-1 font-medium">{t(`${K}.promptLabel`)}</span>
              <span
                className={`text-xs ${status === "error" ? "text-destructive" : "text-muted-foreground"}`}
                data-testid="asset-prompt-status"
                title={error || undefined}
              >
                {statusText}
              </span>
            </div>
            <textarea
              className="min-h-48 flex-1 resize-none rounded-md border border-border bg-background p-2 text-sm leading-relaxed outline-none focus:ring-2 focus:ring-ring disabled:opacity-60"
              value={loading ? t(`${K}.promptLoading`) : text}
              placeholder={source ? "" : t(`${K}.promptMissing`)}
              disabled={busy}
              onChange={(event) => {
                setText(event.target.value);
                if (status !== "saving") setStatus("idle");
              }}
              aria-label={t(`${K}.promptLabel`)}
              data-testid="asset-prompt-editor"
            />
            <div className="flex justify-end">
              <button
                type="button"
                className="rounded-md bg-primary px-3 py-1.5 text-sm text-primary-foreground disabled:opacity-50"
                disabled={!source || busy || text === saved}
                onClick={() => void save()}
                data-testid="asset-prompt-save"
              >
                {t(`${K}.promptSave`)}
              </button>
            </div>
          </section>
        ) : null}
      </div>
    </aside>
  );
}

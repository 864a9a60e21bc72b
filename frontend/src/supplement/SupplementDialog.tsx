// The pickup-shot dialog: the prompt, the references sent to generation, the
// model and the output, checked before anything paid is submitted.
import * as Dialog from "@radix-ui/react-dialog";
import { Film, ImageIcon, Music, Plus, Upload, X } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { invokeCommand } from "../bridge";
import { CANVAS_IMPORTS, CANVAS_MEDIA_FILE_TYPES, type EpisodeAsset } from "../canvas/media";
import {
  checkSupplement,
  DEFAULT_SUPPLEMENT_MODEL,
  initialSupplementPrompt,
  newSupplementJobId,
  referenceCounts,
  referenceInfoLine,
  referenceLimitError,
  supplementDuration,
  supplementReferenceKind,
  SUPPLEMENT_MODELS,
  supplementModelName,
  withReferenceLine,
  type StartSupplementTaskRequest,
} from "../canvas/supplement/model";
import type { OpenSupplementOptions } from "../canvas/supplement/SupplementHost";
import { keyOf, ProjectAssetPicker, unique } from "./SupplementAssetPicker";
import { ConfirmDialog } from "../shared/ui/ConfirmDialog";
import { DIALOG_CONTENT_LAYER, DIALOG_OVERLAY_LAYER } from "../shared/ui/dialogLayer";
import { shownError } from "../shared/lib/nativeRefusals";

const NS = "agent.desktop.skillCanvas.episodeCanvas";

const KIND_ICON = { image: ImageIcon, video: Film, audio: Music };

export interface SupplementDialogProps extends OpenSupplementOptions {
  projectId: string;
  onClose(): void;
  onStartSupplementTask?: (request: StartSupplementTaskRequest) => boolean;
}

export function SupplementDialog(props: SupplementDialogProps) {
  const { draft, workflow, projectConfig, projectId } = props;
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const [references, setReferences] = useState<EpisodeAsset[]>(() => unique(draft.references));
  const [prompt, setPrompt] = useState(() =>
    initialSupplementPrompt({ references: unique(draft.references), shots: draft.shots, projectConfig, language }),
  );
  const offered = SUPPLEMENT_MODELS.map((model) => model.id as string);
  const confirmed = workflow === "redraw" && props.confirmedModel && offered.includes(props.confirmedModel);
  // The project's confirmed model is followed, also when it changes while the
  // dialog is open, until the user picks one here.
  const [picked, setPicked] = useState<string | null>(null);
  const model = picked ?? (confirmed ? props.confirmedModel! : DEFAULT_SUPPLEMENT_MODEL);
  const [error, setError] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const [confirmingVideo, setConfirmingVideo] = useState(false);
  const [picking, setPicking] = useState(false);
  const duration = supplementDuration(draft.shots);
  const counts = referenceCounts(references);
  const limit = referenceLimitError(references, model);
  const limitText = limit
    ? t(`${NS}.supplementReferenceLimit`, {
        kind: t(`${NS}.supplementMediaTypes.${limit.kind}`),
        limit: limit.limit,
        count: limit.count,
      })
    : "";
  const rate = SUPPLEMENT_MODELS.find((entry) => entry.id === model)?.creditsPerSecond ?? 0;

  const changeReferences = (next: EpisodeAsset[]) => {
    const list = unique(next);
    setReferences(list);
    setPrompt((current) => withReferenceLine(current, referenceInfoLine(list, language)));
    setError("");
  };

  const uploadLocal = async () => {
    try {
      const paths = await invokeCommand("pick_native_files", {
        title: t(`${NS}.supplementSelectLocalFile`),
        fileTypes: CANVAS_MEDIA_FILE_TYPES,
      });
      const added: EpisodeAsset[] = [];
      for (const sourcePath of paths) {
        const entry = await invokeCommand("project_copy_file_into_workspace", {
          projectId,
          sourcePath,
          targetDirectory: CANVAS_IMPORTS,
        });
        added.push({
          id: `local:${entry.path}`,
          kind: "asset",
          name: entry.name.replace(/\.[^.]+$/, ""),
          detail: t(`${NS}.supplementLocalFile`),
          path: entry.path,
        });
      }
      if (added.length) changeReferences([...references, ...added]);
    } catch (failure) {
      setError(t(`${NS}.supplementUploadFailed`, { error: shownError(failure, t) }));
    }
  };

  const generate = (videoConfirmed: boolean) => {
    if (!props.onStartSupplementTask) return setError(t(`${NS}.supplementActionUnavailable`));
    const check = checkSupplement({
      draft,
      workflow,
      prompt,
      references,
      model,
      projectConfig,
      language,
      videoConfirmed,
      jobId: newSupplementJobId(),
    });
    if (check.kind === "confirmVideo") return setConfirmingVideo(true);
    if (check.kind === "error") {
      const values = check.values
        ? { ...check.values, kind: t(`${NS}.supplementMediaTypes.${check.values.kind}`) }
        : undefined;
      return setError(t(`${NS}.${check.key}`, values));
    }
    setSubmitting(true);
    try {
      if (props.onStartSupplementTask(check.request)) props.onClose();
      else setError(t(`${NS}.supplementActionUnavailable`));
    } catch (failure) {
      setError(t(`${NS}.supplementSubmitFailed`, { error: shownError(failure, t) }));
    } finally {
      setSubmitting(false);
    }
  };

  const shotsText = draft.shots.map((shot) => shot.label).join(" + ");
  return (
    <Dialog.Root open onOpenChange={(open) => (!open && !submitting ? props.onClose() : undefined)}>
      <Dialog.Portal>
        <Dialog.Overlay className={`${DIALOG_OVERLAY_LAYER} bg-black/50`} />
        <Dialog.Content
          aria-label={t(`${NS}.supplementDialogLabel`, { group: draft.group.groupLabel, shot: shotsText })}
          aria-describedby={undefined}
          className={`${DIALOG_CONTENT_LAYER} top-1/2 left-1/2 flex max-h-[90vh] w-[min(46rem,94vw)] -translate-x-1/2 -translate-y-1/2 flex-col rounded-lg bg-background text-foreground shadow-xl`}
          data-testid="supplement-dialog"
          onEscapeKeyDown={(event) => (picking || submitting) && event.preventDefault()}
        >
          <header className="flex items-center gap-2 border-b border-border px-4 py-3">
            <Dialog.Title className="min-w-0 flex-1 truncate font-semibold">
              {t(`${NS}.supplementDialogTitle`, { group: draft.group.groupLabel })}
              <span className="ml-2 text-sm font-normal text-muted-foreground">{shotsText}</span>
            </Dialog.Title>
            <Dialog.Close
              className="rounded-md p-1 hover:bg-accent"
              aria-label={t(`${NS}.supplementCloseDialog`)}
              disabled={submitting}
            >
              <X className="size-4" />
            </Dialog.Close>
          </header>
          <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-4 py-3">
            <label className="flex flex-col gap-1 text-sm">
              <span className="font-medium">{t(`${NS}.supplementPrompt`)}</span>
              <textarea
                className="min-h-40 rounded-md border border-border bg-background p-2 font-mono text-xs"
                value={prompt}
                data-testid="supplement-prompt"
                onChange={(event) => {
                  setPrompt(event.target.value);
                  setError("");
                }}
              />
            </label>
            <section className="flex flex-col gap-2">
              <div className="flex flex-wrap items-center gap-2 text-sm">
                <span className="font-medium">{t(`${NS}.supplementReferences`)}</span>
                <span className="text-xs text-muted-foreground" data-testid="supplement-reference-counts">
                  {t(`${NS}.supplementReferenceCounts`, { ...counts })}
                </span>
                <span className="flex-1" />
                <button
                  type="button"
                  className="flex items-center gap-1 rounded-md border border-border px-2 py-1 text-xs hover:bg-accent"
                  onClick={() => void uploadLocal()}
                >
                  <Upload className="size-3.5" /> {t(`${NS}.supplementAddLocalFile`)}
                </button>
                <button
                  type="button"
                  className="flex items-center gap-1 rounded-md border border-border px-2 py-1 text-xs hover:bg-accent"
                  onClick={() => setPicking(true)}
                >
                  <Plus className="size-3.5" /> {t(`${NS}.supplementAddProjectAsset`)}
                </button>
              </div>
              {references.length === 0 ? (
                <p className="text-xs text-muted-foreground">{t(`${NS}.supplementNoReferences`)}</p>
              ) : (
                <ul className="grid grid-cols-1 gap-1.5 sm:grid-cols-2" data-testid="supplement-references">
                  {references.map((reference) => {
                    const Icon = KIND_ICON[supplementReferenceKind(reference)];
                    return (
                      <li
                        key={keyOf(reference)}
                        className="flex min-w-0 items-center gap-2 rounded-md border border-border p-1.5"
                      >
                        <Icon className="size-4 shrink-0 text-muted-foreground" aria-hidden="true" />
                        <span className="min-w-0 flex-1">
                          <span className="block truncate text-sm">{reference.name}</span>
                          <span className="block truncate text-xs text-muted-foreground">
                            {reference.media?.path || reference.path || reference.detail}
                          </span>
                        </span>
                        <button
                          type="button"
                          className="rounded p-1 hover:bg-accent"
                          aria-label={t(`${NS}.supplementRemoveReference`)}
                          onClick={() => changeReferences(references.filter((other) => other !== reference))}
                        >
                          <X className="size-3.5" />
                        </button>
                      </li>
                    );
                  })}
                </ul>
              )}
            </section>
            {draft.contextVideos.length ? (
              <section className="flex flex-col gap-1 text-sm">
                <span className="font-medium">
                  {t(`${NS}.supplementContextPreview`)}{" "}
                  <span className="rounded bg-muted px-1.5 text-xs text-muted-foreground">
                    {t(`${NS}.supplementContextPreviewOnly`)}
                  </span>
                </span>
                <p className="text-xs text-muted-foreground">{t(`${NS}.supplementContextPreviewHint`)}</p>
                <ul className="text-xs">
                  {draft.contextVideos.map((video) => (
                    <li key={video.id} className="truncate">
                      <Film className="mr-1 inline size-3.5" aria-hidden="true" />
                      {video.name} · {video.path}
                    </li>
                  ))}
                </ul>
              </section>
            ) : null}
          </div>
          <footer className="flex flex-col gap-2 border-t border-border px-4 py-3 text-sm">
            <p className="truncate text-xs text-muted-foreground">
              {t(`${NS}.supplementOutput`)}: <span data-testid="supplement-output">{draft.outputPath}</span>
            </p>
            {error || limitText ? (
              <p className="text-xs text-destructive" role="alert" data-testid="supplement-error">
                {error || limitText}
              </p>
            ) : null}
            <div className="flex flex-wrap items-center gap-2">
              <label className="flex items-center gap-1.5">
                <span>{t(`${NS}.supplementModel`)}</span>
                <select
                  className="rounded-md border border-border bg-background px-2 py-1"
                  value={model}
                  data-testid="supplement-model"
                  onChange={(event) => {
                    setPicked(event.target.value);
                    setError("");
                  }}
                >
                  {SUPPLEMENT_MODELS.map((entry) => (
                    <option key={entry.id} value={entry.id}>
                      {supplementModelName(entry.id, t)}
                    </option>
                  ))}
                </select>
              </label>
              {workflow === "redraw" ? (
                <span className="text-xs text-muted-foreground">
                  {t(`${NS}.supplementEstimatedCredits`, { rate, duration, credits: rate * duration })}
                </span>
              ) : null}
              <span className="flex-1" />
              <button
                type="button"
                className="rounded-md border border-border px-3 py-1.5"
                disabled={submitting}
                onClick={props.onClose}
              >
                {t(`${NS}.supplementCancel`)}
              </button>
              <button
                type="button"
                className="rounded-md bg-primary px-3 py-1.5 text-primary-foreground disabled:opacity-50"
                disabled={submitting || Boolean(limitText)}
                data-testid="supplement-generate"
                onClick={() => generate(false)}
              >
                {submitting ? t(`${NS}.supplementSubmitting`) : t(`${NS}.supplementGenerate`)}
              </button>
            </div>
          </footer>
          {picking ? (
            <ProjectAssetPicker
              assets={props.projectAssets}
              referenced={new Set(references.map(keyOf))}
              onClose={() => setPicking(false)}
              onAdd={(added) => {
                setPicking(false);
                changeReferences([...references, ...added]);
              }}
            />
          ) : null}
        </Dialog.Content>
      </Dialog.Portal>
      <ConfirmDialog
        isOpen={confirmingVideo}
        variant="info"
        title={t(`${NS}.supplementCheapReferenceTitle`)}
        message={t(`${NS}.supplementCheapVideoReferenceWarning`, { model })}
        confirmText={t(`${NS}.supplementCheapContinue`)}
        onCancel={() => setConfirmingVideo(false)}
        onConfirm={() => {
          setConfirmingVideo(false);
          generate(true);
        }}
      />
    </Dialog.Root>
  );
}

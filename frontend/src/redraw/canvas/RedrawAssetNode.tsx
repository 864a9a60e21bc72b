// One target asset on the redraw asset canvas: where it came from in the
// source film, what it became, and the corrections the user can make.
import * as Dialog from "@radix-ui/react-dialog";
import type { Node, NodeProps } from "@xyflow/react";
import { ArrowRight, Pencil, Upload } from "lucide-react";
import { useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { errorMessageOf, invokeCommand } from "../../bridge";
import { isAudioPath, isImagePath, type CanvasMediaRef } from "../../shared/canvas/media";
import { CanvasMedia } from "../../shared/canvas/frame";
import { Spinner } from "../../shared/ui/Spinner";
import { logRedrawCanvasEvent } from "./canvasEvents";
import type { RedrawAsset } from "./model/assetModel";
import type { RedrawMediaRole } from "./model/inspectorSelections";
import {
  actionErrorOf,
  fixedVoiceAction,
  renameCharacterAction,
  replaceAssetImageAction,
  replaceCharacterMediaAction,
  type CharacterMediaAction,
  type RedrawCanvasActionRequest,
} from "./model/canvasActions";
import type { RedrawActionResult, RunRedrawAction } from "./useRedrawAction";

const K = "agent.desktop.skillCanvas";
const R = `${K}.redrawAssetCanvas`;
const IMAGE_TYPES = ["png", "jpg", "jpeg", "webp", "gif", "avif"];
const AUDIO_TYPES = ["wav", "mp3", "m4a", "aac", "flac", "ogg"];
const BUTTON =
  "nodrag inline-flex items-center gap-1 rounded-md border border-border px-2 py-1 text-xs hover:bg-accent disabled:opacity-50";

export type RedrawAssetNodeData = {
  asset: RedrawAsset;
  projectPath: string;
  runAction: RunRedrawAction | null;
  highlighted: boolean;
  /** Opens the asset inspector on one of the asset's pictures, videos or voices. */
  onOpenInspector?(asset: RedrawAsset, role: RedrawMediaRole, media: CanvasMediaRef | null): void;
};
export type RedrawAssetFlowNode = Node<RedrawAssetNodeData, "redrawAsset">;

function Media({
  media,
  projectPath,
  label,
  onOpen,
}: {
  media: CanvasMediaRef | null;
  projectPath: string;
  label: string;
  onOpen?(): void;
}) {
  const picture = <CanvasMedia media={media} projectPath={projectPath} objectFit="contain" videoMode="poster" />;
  const frame = "aspect-[4/3] overflow-hidden rounded-md border border-border bg-muted";
  return (
    <figure className="flex min-w-0 flex-col gap-1">
      {onOpen && media ? (
        <button
          type="button"
          className={`nodrag block w-full cursor-pointer hover:border-primary ${frame}`}
          aria-label={label}
          data-testid="redraw-open-inspector"
          onClick={(event) => {
            event.stopPropagation();
            onOpen();
          }}
        >
          {picture}
        </button>
      ) : (
        <div className={frame}>{picture}</div>
      )}
      <figcaption className="truncate text-[11px] text-muted-foreground">{label}</figcaption>
    </figure>
  );
}

/** Runs one action for a panel: the running flag, the error line and the media shown after success. */
function usePanelAction(runAction: RunRedrawAction | null) {
  const { t } = useTranslation();
  const [running, setRunning] = useState(false);
  const [error, setError] = useState("");
  const run = async (request: RedrawCanvasActionRequest): Promise<RedrawActionResult | null> => {
    if (!runAction) {
      setError(t(`${R}.actionUnavailable`));
      return null;
    }
    setRunning(true);
    setError("");
    try {
      const result = await runAction(request);
      const failure = actionErrorOf(result, t(`${R}.actionFailed`));
      if (failure) {
        setError(failure);
        return null;
      }
      return result;
    } catch (failure) {
      setError(errorMessageOf(failure, t(`${R}.actionFailed`)));
      return null;
    } finally {
      setRunning(false);
    }
  };
  return { running, error, setError, run };
}

async function pick(title: string, fileTypes: string[]): Promise<string | null> {
  return (await invokeCommand("pick_native_file", { title, fileTypes })) ?? null;
}

function replaced(path: string, result: RedrawActionResult, role: CanvasMediaRef["role"]): CanvasMediaRef {
  const shown = result.assetPaths?.[0] || path;
  return {
    id: `replaced:${shown}`,
    role,
    label: "",
    name: shown.slice(shown.lastIndexOf("/") + 1),
    path: shown,
    size: null,
    modifiedAt: result.completedAt || new Date().toISOString(),
    thumbnailPath: null,
    thumbnailDataUrl: null,
    thumbnailModifiedAt: null,
    thumbnailSize: null,
    cacheVersion: result.completedAt || String(Date.now()),
  };
}

function TargetPanel({ asset, projectPath, runAction, onOpenInspector }: RedrawAssetNodeData) {
  const { t } = useTranslation();
  const action = usePanelAction(runAction);
  const [shown, setShown] = useState<{ key: string; media: CanvasMediaRef } | null>(null);
  const key = `${asset.id}|${asset.target?.path ?? ""}`;
  const singular = ({ characters: "character", scenes: "scene", props: "prop", wardrobes: "wardrobe" } as const)[
    asset.kind
  ];
  const kind = t(`${K}.episodeCanvas.assetKinds.${singular}`);
  const upload = async () => {
    const path = await pick(t(`${R}.pickAssetImage`, { kind }), IMAGE_TYPES);
    if (!path) return;
    if (!isImagePath(path)) return action.setError(t(`${R}.unsupportedImageFormat`));
    const result = await action.run(replaceAssetImageAction(asset, path));
    if (result) setShown({ key, media: replaced(path, result, "image") });
  };
  const media = shown?.key === key ? shown.media : asset.target;
  return (
    <section className="flex min-w-0 flex-1 flex-col gap-1.5" data-testid="redraw-target-panel">
      <p className="text-[11px] text-muted-foreground">{t(`${R}.targetAssetKind`, { kind })}</p>
      <p className="truncate font-medium">{asset.targetName || asset.name}</p>
      {asset.targetDetail ? <p className="line-clamp-2 text-xs text-muted-foreground">{asset.targetDetail}</p> : null}
      <Media
        media={media}
        projectPath={projectPath}
        label={media?.name ?? ""}
        onOpen={onOpenInspector && (() => onOpenInspector(asset, "target", media))}
      />
      <button type="button" className={BUTTON} disabled={action.running} onClick={() => void upload()}>
        {action.running ? <Spinner className="size-3" /> : <Upload className="size-3" />}
        {t(`${R}.uploadAssetImage`, { kind })}
      </button>
      {action.error ? <p className="text-xs text-destructive">{action.error}</p> : null}
    </section>
  );
}

/** Clicks on the panel's own controls stay out of the canvas, which would otherwise select the node. */
function stopAtControls(event: MouseEvent, assetId: string) {
  const control = (event.target as HTMLElement).closest("button, input, [role=menu]");
  if (!control) return;
  event.stopPropagation();
  logRedrawCanvasEvent("interactive.stop-propagation", { assetId, element: control.tagName.toLowerCase() });
}

/** A menu at a point of the panel; a press outside it or Escape closes it. */
function ContextMenu({
  at,
  onClose,
  children,
}: {
  at: { x: number; y: number };
  onClose(): void;
  children: ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const press = (event: PointerEvent) => {
      if (!box.current?.contains(event.target as globalThis.Node)) onClose();
    };
    const key = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    document.addEventListener("pointerdown", press, true);
    document.addEventListener("keydown", key);
    return () => {
      document.removeEventListener("pointerdown", press, true);
      document.removeEventListener("keydown", key);
    };
  }, [onClose]);
  return (
    <div
      ref={box}
      className="nodrag absolute z-20 flex flex-col rounded-md border border-border bg-background p-1 text-xs shadow-lg"
      style={{ left: at.x, top: at.y }}
      role="menu"
      data-testid="redraw-character-menu"
    >
      {children}
    </div>
  );
}

function CharacterPanel({ asset, projectPath, runAction, onOpenInspector }: RedrawAssetNodeData) {
  const { t, i18n } = useTranslation();
  const action = usePanelAction(runAction);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [shownName, setShownName] = useState<{ key: string; name: string } | null>(null);
  const [status, setStatus] = useState<{
    from: string;
    to: string;
    state: "running" | "done" | "failed";
    text?: string;
  } | null>(null);
  const [media, setMedia] = useState<{ key: string; role: string; media: CanvasMediaRef } | null>(null);
  const [voice, setVoice] = useState<{ key: string; required: boolean } | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const key = [
    asset.id,
    asset.targetMain?.path,
    asset.targetTurnaround?.path,
    asset.targetVoice?.path,
    asset.targetName,
  ].join("|");
  const targetName = shownName?.key === key ? shownName.name : asset.targetName || asset.name;
  const shownMedia = (role: string, fallback: CanvasMediaRef | null) =>
    media?.key === key && media.role === role ? media.media : fallback;
  const binding = asset.voiceBinding;
  const required = voice?.key === key ? voice.required : (binding?.required ?? false);
  const planMethod = voice?.key === key ? "pending" : (binding?.planMethod ?? "pending");

  const startRename = () => {
    logRedrawCanvasEvent("target.rename.start", { assetId: asset.id, targetName });
    setRenaming(targetName);
  };
  const cancelRename = (reason: string) => {
    logRedrawCanvasEvent("target.rename.cancel", { assetId: asset.id, reason });
    setRenaming(null);
  };
  const rename = async (name: string) => {
    setRenaming(null);
    const request = renameCharacterAction(asset, name, targetName);
    if (!request) return logRedrawCanvasEvent("target.rename.cancel", { assetId: asset.id, reason: "unchanged" });
    const to = String(request.payload.newTargetName);
    logRedrawCanvasEvent("target.rename.submit", { assetId: asset.id, from: targetName, to });
    setStatus({ from: targetName, to, state: "running" });
    const result = await action.run(request);
    if (!result) return setStatus({ from: targetName, to, state: "failed" });
    setShownName({ key, name: to });
    setStatus({
      from: targetName,
      to,
      state: "done",
      text: t(`${K}.assetCanvas.renameSuccess`, {
        from: targetName,
        to,
        scanned: result.scannedFiles ?? 0,
        files: result.updatedFiles ?? 0,
      }),
    });
  };
  const replace = async (kind: CharacterMediaAction, title: string, types: string[], role: string) => {
    logRedrawCanvasEvent("target.replace.start", { assetId: asset.id, action: kind });
    const path = await pick(title, types);
    logRedrawCanvasEvent("target.replace.pick-result", { assetId: asset.id, action: kind, path });
    if (!path) return;
    if (kind === "replace-character-audio" ? !isAudioPath(path) : !isImagePath(path)) {
      if (kind !== "replace-character-audio") action.setError(t(`${R}.unsupportedImageFormat`));
      return;
    }
    const result = await action.run(replaceCharacterMediaAction(kind, asset, path, targetName));
    if (result) setMedia({ key, role, media: replaced(path, result, role === "voice" ? "voice" : "image") });
  };
  const toggleVoice = async () => {
    setMenu(null);
    logRedrawCanvasEvent("target.voice-binding.toggle", { assetId: asset.id, fixedVoiceRequired: !required });
    const result = await action.run(fixedVoiceAction(asset, !required, targetName));
    if (result) setVoice({ key, required: !required });
  };
  const fromMenu = (menuAction: string) => {
    setMenu(null);
    logRedrawCanvasEvent("target.context-menu.action", { assetId: asset.id, action: menuAction });
  };
  const replaceImage = () =>
    void replace("replace-character-image", t(`${R}.pickReplacementImage`), IMAGE_TYPES, "main");
  const available = runAction !== null;
  const panel = useRef<HTMLElement>(null);
  const main = shownMedia("main", asset.targetMain);
  const voiceMedia = shownMedia("voice", asset.targetVoice);
  const tiles: [RedrawMediaRole, CanvasMediaRef | null, string][] = [
    ["main", main, t(`${K}.assetCanvas.mainImage`)],
    ["turnaround", shownMedia("turnaround", asset.targetTurnaround), t(`${K}.assetCanvas.turnaroundImage`)],
    ...(asset.targetVideo
      ? [
          ["video", asset.targetVideo, t(`${K}.assetCanvas.referenceVideo`)] as [
            RedrawMediaRole,
            CanvasMediaRef,
            string,
          ],
        ]
      : []),
    ...(voiceMedia
      ? [["voice", voiceMedia, t(`${K}.assetCanvas.voice`)] as [RedrawMediaRole, CanvasMediaRef, string]]
      : []),
  ];
  const editPrompt = onOpenInspector && main ? () => onOpenInspector(asset, "main", main) : undefined;
  return (
    <section
      ref={panel}
      className="flex min-w-0 flex-1 flex-col gap-1.5"
      data-testid="redraw-character-panel"
      onClick={(event) => stopAtControls(event, asset.id)}
      onContextMenu={(event) => {
        event.preventDefault();
        const box = panel.current?.getBoundingClientRect();
        logRedrawCanvasEvent("target.context-menu.open", { assetId: asset.id });
        setMenu({ x: event.clientX - (box?.left ?? 0), y: event.clientY - (box?.top ?? 0) });
      }}
    >
      <div className="flex items-center gap-2">
        <span className="text-[11px] text-muted-foreground">{t(`${R}.redrawnRole`)}</span>
        {renaming !== null ? (
          <input
            autoFocus
            aria-label={t(`${R}.targetNameInput`)}
            className="nodrag min-w-0 flex-1 rounded border border-border bg-background px-1 text-sm"
            value={renaming}
            data-testid="redraw-rename-input"
            onChange={(event) => setRenaming(event.target.value)}
            onBlur={() => cancelRename("blur")}
            onKeyDown={(event) => {
              if (event.key === "Enter") void rename(renaming);
              if (event.key === "Escape") cancelRename("escape");
            }}
          />
        ) : (
          <span className="min-w-0 flex-1 truncate font-medium" data-testid="redraw-target-name">
            {targetName}
          </span>
        )}
        {binding ? (
          <button
            type="button"
            className={`${BUTTON} ${required ? "border-primary text-primary" : ""}`}
            title={t(`${R}.voice.${planMethod}Title`, { count: binding.segmentCount })}
            disabled={action.running || !available}
            aria-pressed={required}
            data-testid="redraw-voice-badge"
            onClick={() => void toggleVoice()}
          >
            {t(`${R}.voice.${planMethod}`)}
          </button>
        ) : null}
      </div>
      <div className="grid grid-cols-2 gap-1.5">
        {tiles.map(([role, tile, label]) => (
          <Media
            key={role}
            media={tile}
            projectPath={projectPath}
            label={label}
            onOpen={onOpenInspector && (() => onOpenInspector(asset, role, tile))}
          />
        ))}
      </div>
      <div className="flex flex-wrap gap-1">
        <button
          type="button"
          className={BUTTON}
          disabled={action.running}
          onClick={() => {
            logRedrawCanvasEvent("target.rename.button-click", { assetId: asset.id });
            startRename();
          }}
          data-testid="redraw-rename"
        >
          <Pencil className="size-3" /> {t(`${R}.renameRole`)}
        </button>
        {available
          ? (
              [
                [
                  "redraw-replace-image",
                  "replace-character-image",
                  `${R}.pickReplacementImage`,
                  IMAGE_TYPES,
                  "main",
                  `${R}.replaceImage`,
                ],
                [
                  "redraw-replace-turnaround",
                  "replace-character-turnaround",
                  `${K}.assetCanvas.pickCharacterTurnaround`,
                  IMAGE_TYPES,
                  "turnaround",
                  `${K}.assetCanvas.uploadTurnaround`,
                ],
                [
                  "redraw-replace-audio",
                  "replace-character-audio",
                  `${R}.pickCharacterAudio`,
                  AUDIO_TYPES,
                  "voice",
                  `${R}.uploadCharacterAudio`,
                ],
              ] as const
            ).map(([testId, kind, title, types, role, label]) => (
              <button
                key={testId}
                type="button"
                className={BUTTON}
                disabled={action.running}
                data-testid={testId}
                onClick={() => {
                  logRedrawCanvasEvent("target.replace.button-click", { assetId: asset.id, action: kind });
                  void replace(kind, t(title), [...types], role);
                }}
              >
                {t(label)}
              </button>
            ))
          : null}
        {available && editPrompt ? (
          <button
            type="button"
            className={BUTTON}
            disabled={action.running}
            data-testid="redraw-edit-regenerate"
            onClick={editPrompt}
          >
            {t(`${R}.editRegenerate`)}
          </button>
        ) : null}
      </div>
      {action.error ? (
        <p className="text-xs text-destructive" data-testid="redraw-action-error">
          {action.error}
        </p>
      ) : null}
      {menu ? (
        <ContextMenu at={menu} onClose={() => setMenu(null)}>
          {(
            [
              ["rename", t(`${R}.renameRole`), startRename, true],
              ["replace-image", t(`${R}.replaceImage`), replaceImage, available],
              ["edit-regenerate", t(`${R}.editRegenerate`), () => editPrompt?.(), editPrompt !== undefined],
              [
                "toggle-fixed-voice",
                t(required ? `${R}.voice.markNoFixed` : `${R}.voice.markFixed`),
                () => void toggleVoice(),
                available && !action.running,
              ],
            ] as const
          ).map(([name, label, run, enabled]) =>
            (name === "replace-image" && !available) || (name === "edit-regenerate" && !editPrompt) ? null : (
              <button
                key={name}
                type="button"
                role="menuitem"
                className="rounded px-2 py-1 text-left hover:bg-accent disabled:opacity-50"
                disabled={!enabled}
                onClick={() => {
                  fromMenu(name);
                  run();
                }}
              >
                {label}
              </button>
            ),
          )}
        </ContextMenu>
      ) : null}
      <Dialog.Root
        open={status !== null}
        onOpenChange={(open) => !open && status?.state !== "running" && setStatus(null)}
      >
        <Dialog.Portal>
          <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
          <Dialog.Content
            aria-describedby={undefined}
            className="fixed top-1/2 left-1/2 z-50 w-[26rem] -translate-x-1/2 -translate-y-1/2 rounded-lg bg-background p-5 text-foreground shadow-xl"
            data-testid="redraw-rename-status"
            lang={i18n.language}
          >
            <Dialog.Title className="font-semibold">{t(`${K}.assetCanvas.renameStatusTitle`)}</Dialog.Title>
            <p className="mt-2 text-sm" data-state={status?.state}>
              {status?.state === "running" ? (
                <>
                  <Spinner className="mr-1 inline size-3" />
                  {t(`${K}.assetCanvas.renameScanning`, { from: status.from, to: status.to })}
                </>
              ) : status?.state === "failed" ? (
                t(`${K}.assetCanvas.renameFailed`)
              ) : (
                status?.text
              )}
            </p>
            <div className="mt-4 flex justify-end">
              <button
                type="button"
                className="rounded-md border border-border px-3 py-1.5"
                disabled={status?.state === "running"}
                onClick={() => setStatus(null)}
              >
                {t("common.close")}
              </button>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    </section>
  );
}

export function RedrawAssetNode({ data }: NodeProps<RedrawAssetFlowNode>) {
  const { t, i18n } = useTranslation();
  const { asset, projectPath, highlighted } = data;
  const discovered = asset.assetOrigin.type === "storyboard_discovery";
  const showMapping =
    !discovered && (asset.kind === "characters" || Boolean(asset.source || asset.sourceName || asset.sourceDetail));
  const sourceTitle = asset.sourceName || t(`${R}.sourceMissing`);
  const confirmedAt = asset.assetOrigin.confirmation.confirmedAt;
  const when =
    confirmedAt && !Number.isNaN(Date.parse(confirmedAt))
      ? new Intl.DateTimeFormat(i18n.language, {
          year: "numeric",
          month: "2-digit",
          day: "2-digit",
          hour: "2-digit",
          minute: "2-digit",
          hour12: false,
        }).format(new Date(confirmedAt))
      : t(`${R}.valueUnrecorded`);
  return (
    <article
      className={`relative flex w-[544px] flex-col gap-2 rounded-xl border bg-card p-3 text-card-foreground shadow-sm ${highlighted ? "border-primary ring-2 ring-primary/40" : "border-border"}`}
      data-testid="redraw-asset-node"
      data-asset-id={asset.id}
    >
      {showMapping ? (
        <header
          className="flex items-center gap-2 text-xs"
          aria-label={t(`${R}.mappingLabel`, { source: sourceTitle, target: asset.targetName || asset.name })}
        >
          <span className="text-muted-foreground">{t(`${R}.mappingSource`)}</span>
          <span className="truncate font-medium">{sourceTitle}</span>
          <ArrowRight className="size-3 shrink-0" />
          <span className="text-muted-foreground">{t(`${R}.mappingTarget`)}</span>
          <span className="truncate font-medium">{asset.targetName || asset.name}</span>
        </header>
      ) : null}
      {discovered ? (
        <div className="rounded-md border border-dashed border-border p-2 text-xs" data-testid="redraw-origin-box">
          <p className="font-medium">{t(`${R}.storyboardDiscovered`)}</p>
          <p className="text-muted-foreground">{t(`${R}.noSourceCounterpart`)}</p>
          {asset.assetOrigin.storyboardDiscoveries.length ? (
            asset.assetOrigin.storyboardDiscoveries.map((discovery, i) => (
              <p key={i} className="truncate">
                {t(`${R}.storyboardDiscoveryFile`, {
                  episode: discovery.episodeId || t(`${R}.episodeUnknown`),
                  path: discovery.storyboardPath,
                })}{" "}
                {discovery.sceneNumbers.join("、")}
              </p>
            ))
          ) : (
            <p>{t(`${R}.storyboardDiscoveryUnrecorded`)}</p>
          )}
          <p className="text-muted-foreground">{t(`${R}.additionConfirmedAt`, { value: when })}</p>
        </div>
      ) : null}
      {asset.episodeIds.length || asset.segmentIds.length ? (
        <div className="flex flex-wrap items-center gap-1 text-[11px]">
          <span className="text-muted-foreground">{t(`${R}.occurrence`)}</span>
          {asset.episodeIds.map((id) => (
            <span key={id} className="rounded bg-muted px-1.5">
              {id}
            </span>
          ))}
          {asset.segmentIds.length ? (
            <span className="text-muted-foreground">
              {t(`${R}.segmentList`, { count: asset.segmentIds.length, segments: asset.segmentIds.join("，") })}
            </span>
          ) : null}
        </div>
      ) : null}
      <div className="flex gap-2">
        {showMapping ? (
          <>
            <section className="flex w-44 shrink-0 flex-col gap-1">
              {asset.kind === "characters" ? (
                <p className="text-[11px] text-muted-foreground">{t(`${R}.originalRole`)}</p>
              ) : null}
              <Media media={asset.source} projectPath={projectPath} label={t(`${R}.source`)} />
              <p className="truncate text-xs font-medium">{sourceTitle}</p>
              {asset.sourceDetail ? (
                <p className="line-clamp-3 text-[11px] text-muted-foreground">{asset.sourceDetail}</p>
              ) : null}
            </section>
            <ArrowRight className="mt-16 size-4 shrink-0 text-muted-foreground" />
          </>
        ) : null}
        {asset.kind === "characters" ? <CharacterPanel {...data} /> : <TargetPanel {...data} />}
      </div>
    </article>
  );
}

export type RedrawSectionFlowNode = Node<
  { title: string; total: number; shown: number; empty: boolean },
  "redrawSection"
>;

export function RedrawSectionNode({ data }: NodeProps<RedrawSectionFlowNode>) {
  const { t } = useTranslation();
  return (
    <div className="flex w-[520px] flex-col gap-1 text-foreground" data-testid="redraw-section-label">
      <p className="text-2xl font-semibold">
        {data.title} <span className="text-muted-foreground">{data.total}</span>
        {data.shown < data.total ? (
          <span className="ml-2 text-sm font-normal text-muted-foreground">
            {t(`${K}.assetCanvas.visibleCount`, { count: data.shown, total: data.total })}
          </span>
        ) : null}
      </p>
      {data.empty ? (
        <p className="text-sm text-muted-foreground">{t(`${K}.assetCanvas.emptySection`, { label: data.title })}</p>
      ) : null}
    </div>
  );
}

// The redrawn side of a character: its name, pictures and voice, and the
// corrections the workflow makes across the project (rename, replace the
// main or 3-view image or the voice, fix the voice or not, regenerate).
import { Pencil } from "lucide-react";
import { useRef, useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { isAudioPath, isImagePath, type CanvasMediaRef } from "../../../canvas/media";
import { logRedrawCanvasEvent } from "../canvasEvents";
import {
  fixedVoiceAction,
  renameCharacterAction,
  replaceCharacterMediaAction,
  type CharacterMediaAction,
} from "../model/canvasActions";
import type { RedrawMediaRole } from "../model/inspectorSelections";
import { AUDIO_FILE_TYPES, IMAGE_FILE_TYPES } from "../../../canvas/media";
import { BUTTON, K, Media, pick, R, replaced, usePanelAction } from "./assetParts";
import type { RedrawAssetNodeData } from "./nodeData";
import { PanelContextMenu } from "./PanelContextMenu";
import { Tooltip } from "../../../shared/ui/Tooltip";

/** The replace buttons: test id, action, picker title, file types, media role, label. */
const REPLACEMENTS = [
  [
    "redraw-replace-image",
    "replace-character-image",
    `${R}.pickReplacementImage`,
    IMAGE_FILE_TYPES,
    "main",
    `${R}.replaceImage`,
  ],
  [
    "redraw-replace-turnaround",
    "replace-character-turnaround",
    `${K}.assetCanvas.pickCharacterTurnaround`,
    IMAGE_FILE_TYPES,
    "turnaround",
    `${K}.assetCanvas.uploadTurnaround`,
  ],
  [
    "redraw-replace-audio",
    "replace-character-audio",
    `${R}.pickCharacterAudio`,
    AUDIO_FILE_TYPES,
    "voice",
    `${R}.uploadCharacterAudio`,
  ],
] as const;

/** Clicks on the panel's own controls stay out of the canvas, which would otherwise select the node. */
function stopAtControls(event: MouseEvent, assetId: string) {
  const control = (event.target as HTMLElement).closest("button, input, [role=menu]");
  if (!control) return;
  event.stopPropagation();
  logRedrawCanvasEvent("interactive.stop-propagation", { assetId, element: control.tagName.toLowerCase() });
}

export function CharacterTargetPanel({
  asset,
  projectPath,
  runAction,
  onOpenInspector,
  onRenameStatus,
}: RedrawAssetNodeData) {
  const { t } = useTranslation();
  const action = usePanelAction(runAction);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [shownName, setShownName] = useState<{ key: string; name: string } | null>(null);
  const [media, setMedia] = useState<{ key: string; role: string; media: CanvasMediaRef } | null>(null);
  const [voice, setVoice] = useState<{ key: string; required: boolean } | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  // What the panel shows after an action holds until the model's asset changes.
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
    onRenameStatus?.({ from: targetName, to, state: "running" });
    const result = await action.run(request);
    if (!result) return onRenameStatus?.({ from: targetName, to, state: "failed" });
    setShownName({ key, name: to });
    onRenameStatus?.({ from: targetName, to, state: "done", scanned: result.scannedFiles, files: result.updatedFiles });
  };
  const replace = async (kind: CharacterMediaAction, title: string, types: readonly string[], role: string) => {
    logRedrawCanvasEvent("target.replace.start", { assetId: asset.id, action: kind });
    const path = await pick(title, [...types]);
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
  const replaceImage = () =>
    void replace("replace-character-image", t(`${R}.pickReplacementImage`), IMAGE_FILE_TYPES, "main");
  const available = runAction !== null;
  const panel = useRef<HTMLElement>(null);
  const main = shownMedia("main", asset.targetMain);
  const voiceMedia = shownMedia("voice", asset.targetVoice);
  const tiles: [RedrawMediaRole, CanvasMediaRef | null, string][] = [
    ["main", main, t(`${K}.assetCanvas.mainImage`)],
    ["turnaround", shownMedia("turnaround", asset.targetTurnaround), t(`${K}.assetCanvas.turnaroundImage`)],
  ];
  if (asset.targetVideo) tiles.push(["video", asset.targetVideo, t(`${K}.assetCanvas.referenceVideo`)]);
  if (voiceMedia) tiles.push(["voice", voiceMedia, t(`${K}.assetCanvas.voice`)]);
  const editPrompt = onOpenInspector && main ? () => onOpenInspector(asset, "main", main) : undefined;
  const menuItems = [
    ["rename", t(`${R}.renameRole`), startRename, true],
    ...(available ? [["replace-image", t(`${R}.replaceImage`), replaceImage, true] as const] : []),
    ...(editPrompt ? [["regenerate", t(`${R}.editRegenerate`), editPrompt, true] as const] : []),
    [
      "toggle-fixed-voice",
      t(required ? `${R}.voice.markNoFixed` : `${R}.voice.markFixed`),
      () => void toggleVoice(),
      available && !action.running,
    ],
  ] as const;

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
          <Tooltip label={t(`${R}.voice.${planMethod}Title`, { count: binding.segmentCount })}>
            <button
              type="button"
              className={`${BUTTON} ${required ? "border-primary text-primary" : ""}`}
              disabled={action.running || !available}
              aria-pressed={required}
              data-testid="redraw-voice-badge"
              onClick={() => void toggleVoice()}
            >
              {t(`${R}.voice.${planMethod}`)}
            </button>
          </Tooltip>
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
          ? REPLACEMENTS.map(([testId, kind, title, types, role, label]) => (
              <button
                key={testId}
                type="button"
                className={BUTTON}
                disabled={action.running}
                data-testid={testId}
                onClick={() => {
                  logRedrawCanvasEvent("target.replace.button-click", { assetId: asset.id, action: kind });
                  void replace(kind, t(title), types, role);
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
        <PanelContextMenu at={menu} onClose={() => setMenu(null)}>
          {menuItems.map(([name, label, run, enabled]) => (
            <button
              key={name}
              type="button"
              role="menuitem"
              className="rounded px-2 py-1 text-left hover:bg-accent disabled:opacity-50"
              disabled={!enabled}
              onClick={() => {
                setMenu(null);
                logRedrawCanvasEvent("target.context-menu.action", { assetId: asset.id, action: name });
                run();
              }}
            >
              {label}
            </button>
          ))}
        </PanelContextMenu>
      ) : null}
    </section>
  );
}

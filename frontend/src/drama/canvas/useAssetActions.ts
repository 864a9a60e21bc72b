// The asset canvas's actions through the workflow's canvas-action script:
// replacing a picture or voice with a file the user picks, and renaming a
// character everywhere. Each action shows its spinner and first error on its
// own card, and the card shows the result at once, before the project
// listing catches up.
import { useCallback, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { invokeCommand } from "../../bridge";
import {
  AUDIO_FILE_TYPES,
  IMAGE_FILE_TYPES,
  isAudioPath,
  isImagePath,
  mediaRefOf,
  type CanvasMediaRef,
} from "../../canvas/media";
import { fileNameOf } from "../../canvas/names";
import type { RenameStatus } from "../../canvas/renameStatus";
import { runDramaCanvasAction } from "./runCanvasAction";

const K = "agent.desktop.skillCanvas.assetCanvas";

const countOf = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export interface Replacement {
  nodeId: string;
  slot: string;
  action: string;
  role: CanvasMediaRef["role"];
  label: string;
  /** The path shown before; a newer listing of another path drops the replacement. */
  currentPath: string;
}

export function useAssetActions(projectId: string, onFilesChanged: () => void) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState<string | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [replaced, setReplaced] = useState<Record<string, { base: string; media: CanvasMediaRef }>>({});
  const [renamed, setRenamed] = useState<Record<string, { base: string; name: string }>>({});
  const [renaming, setRenaming] = useState<RenameStatus | null>(null);

  const act = useCallback(
    async (nodeId: string, work: () => Promise<void>) => {
      setBusy(nodeId);
      setErrors((e) => ({ ...e, [nodeId]: "" }));
      try {
        await work();
        onFilesChanged();
      } catch (error) {
        setErrors((e) => ({ ...e, [nodeId]: (error instanceof Error && error.message) || t(`${K}.actionFailed`) }));
      } finally {
        setBusy(null);
      }
    },
    [onFilesChanged, t],
  );

  const replace = useCallback(
    async (request: Replacement, title: string, payload: (selected: string) => Record<string, unknown>) => {
      const audio = request.role === "voice";
      const selected = await invokeCommand("pick_native_file", {
        title,
        fileTypes: audio ? AUDIO_FILE_TYPES : IMAGE_FILE_TYPES,
      }).catch(() => null);
      if (!selected || !(audio ? isAudioPath(selected) : isImagePath(selected))) return;
      await act(request.nodeId, async () => {
        const result = await runDramaCanvasAction(projectId, request.action, payload(selected));
        const path = result.assetPaths?.find((p) => typeof p === "string" && p !== "") ?? selected;
        setReplaced((all) => ({
          ...all,
          [`${request.nodeId}:${request.slot}`]: {
            base: request.currentPath,
            media: {
              ...mediaRefOf({ name: fileNameOf(path), path, isDir: false }, request.role, request.label),
              cacheVersion: String(Date.now()),
            },
          },
        }));
      });
    },
    [act, projectId],
  );

  const rename = useCallback(
    (item: { id: string; name: string }, shownName: string, newName: string) => {
      setRenaming({ from: shownName, to: newName, state: "running", scanned: 0, files: 0 });
      void act(item.id, async () => {
        try {
          const result = await runDramaCanvasAction(projectId, "rename-character", {
            assetId: item.id,
            sourceName: item.name,
            targetName: shownName,
            newTargetName: newName,
          });
          setRenamed((all) => ({ ...all, [item.id]: { base: item.name, name: newName } }));
          setRenaming({
            from: shownName,
            to: newName,
            state: "done",
            scanned: countOf(result.scannedFiles),
            files: countOf(result.updatedFiles),
          });
        } catch (error) {
          setRenaming((r) => (r ? { ...r, state: "failed" } : r));
          throw error;
        }
      });
    },
    [act, projectId],
  );

  /** The media a card shows in a slot: the user's replacement while the listing still shows the old file. */
  const shownMedia = useCallback(
    (nodeId: string, slot: string, media: CanvasMediaRef | null) => {
      const local = replaced[`${nodeId}:${slot}`];
      return local && local.base === (media?.path ?? "") ? local.media : media;
    },
    [replaced],
  );
  /** A character's shown name: the new name after a rename, until the model catches up. */
  const shownName = useCallback(
    (item: { id: string; name: string }) => {
      const local = renamed[item.id];
      return local && local.base === item.name ? local.name : item.name;
    },
    [renamed],
  );

  return useMemo(
    () => ({
      busy,
      errors,
      renaming,
      closeRenaming: () => setRenaming(null),
      replace,
      rename,
      shownMedia,
      shownName,
    }),
    [busy, errors, renaming, replace, rename, shownMedia, shownName],
  );
}

// The assets the user places on the episode canvas: project assets from the
// picker and local files, which are copied into the project first. They live
// only as long as the canvas.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { frontendLogger, invokeCommand } from "../../bridge";
import {
  CANVAS_IMPORTS,
  CANVAS_MEDIA_FILE_TYPES,
  isAudioPath,
  isImagePath,
  isVideoPath,
  mediaRefOf,
  type EpisodeAsset,
} from "../../canvas/media";
import { fileNameOf, stripExtension } from "../../canvas/names";
import { resetFloatingGrid, type FloatingAsset } from "./episodeLayout";

const K = "agent.desktop.skillCanvas.episodeCanvas";

const floatingId = (asset: EpisodeAsset, count: number) =>
  ["episode-floating-node", asset.id, Date.now(), count].join(":");

export function useFloatingAssets(projectId: string, onFilesChanged: () => void) {
  const { t } = useTranslation();
  const [floating, setFloating] = useState<FloatingAsset[]>([]);

  const add = (asset: EpisodeAsset, graph: { x: number; y: number }) =>
    setFloating((list) => [...list, { id: floatingId(asset, list.length), asset, x: graph.x, y: graph.y }]);

  // Each picked image, video or audio file is copied into the project and
  // placed a little below and right of the one before.
  const addLocalFiles = async (graph: { x: number; y: number }) => {
    try {
      const picked = await invokeCommand("pick_native_files", {
        title: t(`${K}.selectLocalFile`),
        fileTypes: CANVAS_MEDIA_FILE_TYPES,
      });
      const media = picked.filter((path) => isImagePath(path) || isVideoPath(path) || isAudioPath(path));
      const added: FloatingAsset[] = [];
      for (const [index, sourcePath] of media.entries()) {
        const entry = await invokeCommand("project_copy_file_into_workspace", {
          projectId,
          sourcePath,
          targetDirectory: CANVAS_IMPORTS,
        });
        const role = isVideoPath(entry.path) ? "video" : isAudioPath(entry.path) ? "voice" : "image";
        const asset: EpisodeAsset = {
          id: `local:${entry.path}`,
          kind: role === "voice" ? "audio" : "asset",
          name: stripExtension(fileNameOf(entry.path)),
          detail: t(`${K}.localFile`),
          path: entry.path,
          media: mediaRefOf(entry, role, t(`${K}.localFile`)),
        };
        added.push({
          id: floatingId(asset, floating.length + index),
          asset,
          x: graph.x + 24 * index,
          y: graph.y + 24 * index,
        });
      }
      setFloating((list) => [...list, ...added]);
      if (added.length > 0) onFilesChanged();
    } catch (error) {
      frontendLogger.error("[SkillCanvasPage] Failed to add local canvas file", error);
    }
  };

  return {
    floating,
    add,
    addLocalFiles,
    remove: (id: string) => setFloating((list) => list.filter((item) => item.id !== id)),
    resetGrid: () => setFloating(resetFloatingGrid),
    find: (id: string) => floating.find((item) => item.id === id),
  };
}

// The project files a user can pick as an asset of a given kind.
import {
  isAudioPath,
  isImagePath,
  isVideoPath,
  mediaRefOf,
  videoThumbnailOf,
  type CanvasMediaRole,
  type EpisodeAsset,
  type WorkspaceEntry,
} from "../canvas/media";
import {
  canvasMediaId,
  cleanAssetName,
  compareNumeric,
  fileNameOf,
  normalizePath,
  stripExtension,
} from "../canvas/names";
import { isDefinitionName, isWardrobeHistoryPath } from "./assetFiles";
import { isMediaFolderName } from "./assetModel";

export type ProjectAssetKind = "character" | "scene" | "prop" | "wardrobe" | "audio";

const TARGET_ROOTS = ["资产/", "目标资产/", "转绘后内容/目标资产/", "转绘后内容/目标资产/资产/"];
const KIND_ROOTS: Record<Exclude<ProjectAssetKind, "audio">, string[]> = {
  character: [...TARGET_ROOTS.map((root) => `${root}角色/`), "assets/characters/"],
  scene: [...TARGET_ROOTS.map((root) => `${root}场景/`), "assets/env/", "assets/scenes/"],
  prop: [...TARGET_ROOTS.map((root) => `${root}道具/`), "assets/prop/", "assets/props/"],
  wardrobe: [...TARGET_ROOTS.map((root) => `${root}换装/`), "assets/wardrobe/"],
};

const isThumbnailFolder = (path: string) => /(^|\/)thumbnails?\//i.test(path);
const isTurnaroundPath = (path: string) => /多视图|三视图|multi-view|turnaround/i.test(path);

function isOfKind(kind: ProjectAssetKind, path: string): boolean {
  if (kind === "audio") return isAudioPath(path);
  const root = KIND_ROOTS[kind].find((candidate) => path.startsWith(candidate));
  if (!root) return false;
  if (kind === "character") {
    return (isImagePath(path) || isVideoPath(path)) && !/\/(音色|voices)\//.test(path);
  }
  return isImagePath(path);
}

function describe(kind: ProjectAssetKind, path: string): { detail: string; role: CanvasMediaRole } {
  if (kind === "audio" || isAudioPath(path)) return { detail: "音频", role: "voice" };
  if (isVideoPath(path)) return { detail: "参考视频", role: "video" };
  if (kind === "wardrobe") return { detail: "换装", role: "wardrobe" };
  if (isTurnaroundPath(path)) return { detail: "三视图", role: "turnaround" };
  if (kind === "scene") return { detail: "场景图", role: "image" };
  if (kind === "prop") return { detail: "道具图", role: "image" };
  return { detail: "主图", role: "image" };
}

/** A character file in its own folder (资产/角色/李雷/x.png) is named by that folder. */
function characterFolderName(path: string): string {
  const root = KIND_ROOTS.character.find((candidate) => path.startsWith(candidate)) ?? "";
  const rest = path.slice(root.length).split("/");
  if (rest.length < 2 || isMediaFolderName(rest[0])) return "";
  return cleanAssetName(rest[0]);
}

export function projectAssetOptions(kind: ProjectAssetKind, entries: readonly WorkspaceEntry[]): EpisodeAsset[] {
  const files = entries.filter((entry) => !entry.isDir);
  const images = files.filter((entry) => isImagePath(entry.path));
  const options = files.flatMap((entry): EpisodeAsset[] => {
    const path = normalizePath(entry.path);
    if (isDefinitionName(path) || isThumbnailFolder(path) || isWardrobeHistoryPath(path)) return [];
    if (!isOfKind(kind, path)) return [];
    const { detail, role } = describe(kind, path);
    const fileName = cleanAssetName(stripExtension(fileNameOf(path)));
    const name = (kind === "character" && characterFolderName(path)) || fileName;
    const thumbnail = isVideoPath(path) ? videoThumbnailOf(path, images) : null;
    return [
      {
        id: canvasMediaId(`episode-project-${kind}`, path),
        kind,
        name,
        detail,
        path,
        media: mediaRefOf(entry, role, detail, thumbnail),
      },
    ];
  });
  return options.sort((a, b) => compareNumeric(a.name, b.name) || compareNumeric(a.path ?? "", b.path ?? ""));
}

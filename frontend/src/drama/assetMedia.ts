// Matches asset definitions to the image and reference-video files of the
// project index: hinted files first, then files whose names match the asset.
import type { AssetDefinition, AssetImageEntry, AssetVideoEntry, ImageRole } from "./assetDefinitions";
import { byText, fileNameOf, isImagePath, isVideoPath, nameMatchesFile, normalizeAssetName } from "./semanticValues";

export type IndexFile = { path: string; name: string; thumbnailDataUrl?: string };

const under = (path: string, folders: string[]) => folders.some((folder) => path.startsWith(`${folder}/`));
const isHistoryOrThumbnail = (path: string) => /(^|\/)(history|历史|thumbnails?)(\/|$)/i.test(path);

const characterFolders = ["资产/角色", "资产/角色/多视图", "assets/characters", "assets/characters/multi-view"];
const characterVideoFolders = ["资产/角色/视频参考", "assets/characters/videos"];
const turnaroundFolders = ["资产/角色/多视图", "assets/characters/multi-view"];
const kindFolders = {
  character: characterFolders,
  scene: ["资产/场景", "assets/scenes", "assets/scene", "assets/env"],
  prop: ["资产/道具", "assets/prop", "assets/props"],
};

export function characterImageRole(path: string): ImageRole {
  const lower = path.toLowerCase();
  const turnaround =
    under(path, turnaroundFolders) ||
    ["turnaround", "multi-view", "multiview", "three-view", "threeview", "三视图", "多视图"].some((word) =>
      lower.includes(word),
    );
  return turnaround ? "turnaround" : "main";
}

export const imageRoleOrder: ImageRole[] = ["main", "reference", "turnaround"];
export const byRoleThenName = (a: AssetImageEntry, b: AssetImageEntry) =>
  imageRoleOrder.indexOf(a.role) - imageRoleOrder.indexOf(b.role) || byText(a.name, b.name);

export function imageEntry(path: string, role: ImageRole, index: Map<string, IndexFile>): AssetImageEntry {
  const file = index.get(path);
  return {
    id: `${role}:${path}`,
    path,
    name: file?.name ?? fileNameOf(path),
    role,
    exists: !!file,
    ...(file?.thumbnailDataUrl ? { thumbnailDataUrl: file.thumbnailDataUrl } : {}),
  };
}

function belongsTo(definition: AssetDefinition, file: IndexFile): boolean {
  const folders = kindFolders[definition.kind];
  if (!under(file.path, folders)) return false;
  if (definition.kind === "character" && under(file.path, characterVideoFolders)) return false;
  if (definition.lookupNames.some((name) => nameMatchesFile(name, file))) return true;
  if (definition.kind !== "scene") return false;
  const path = normalizeAssetName(file.path);
  return definition.sceneRefs.some((ref) => normalizeAssetName(ref) && path.includes(normalizeAssetName(ref)));
}

export function matchAssetMedia(definition: AssetDefinition, files: IndexFile[]): AssetDefinition {
  const index = new Map(files.map((file) => [file.path, file]));
  const entries: AssetImageEntry[] = [];
  const add = (entry: AssetImageEntry) => {
    if (!entries.some((e) => e.role === entry.role && e.path === entry.path)) entries.push(entry);
  };
  for (const hint of definition.imagePathHints)
    if (isImagePath(hint.path)) add(imageEntry(hint.path, hint.role, index));
  for (const file of files) {
    if (!isImagePath(file.path) || entries.some((e) => e.path === file.path) || !belongsTo(definition, file)) continue;
    add(imageEntry(file.path, definition.kind === "character" ? characterImageRole(file.path) : "main", index));
  }
  const imageEntries = entries.sort(byRoleThenName).slice(0, 6);
  return {
    ...definition,
    imageEntries,
    videoEntries: definition.kind === "character" ? videoEntries(definition, files) : [],
  };
}

function videoEntries(definition: AssetDefinition, files: IndexFile[]): AssetVideoEntry[] {
  const inFolders = files.filter((file) => under(file.path, characterVideoFolders));
  const videos = inFolders.filter(
    (file) =>
      isVideoPath(file.path) &&
      !isHistoryOrThumbnail(file.path) &&
      definition.lookupNames.some((name) => nameMatchesFile(name, file)),
  );
  const seen = new Set<string>();
  return videos
    .filter((file) => !seen.has(file.path) && seen.add(file.path))
    .slice(0, 3)
    .map((file) => {
      const key = normalizeAssetName(fileNameOf(file.path));
      const thumbnail = inFolders.find(
        (other) => other.path.includes("/thumbnail") && normalizeAssetName(other.path).includes(key),
      );
      return {
        id: file.path,
        path: file.path,
        name: file.name,
        ...(thumbnail ? { thumbnailPath: thumbnail.path } : {}),
        ...(thumbnail?.thumbnailDataUrl ? { thumbnailDataUrl: thumbnail.thumbnailDataUrl } : {}),
      };
    });
}

// What an asset still lacks; generated means its main picture exists.
export function missingAssetMedia(definition: AssetDefinition): { missing: string[]; generated: boolean } {
  const has = (role?: ImageRole) => definition.imageEntries.some((e) => e.exists && (!role || e.role === role));
  if (definition.kind !== "character") return { missing: has() ? [] : ["image"], generated: has() };
  const missing = [
    ...(has("main") ? [] : ["main"]),
    ...(has("turnaround") ? [] : ["turnaround"]),
    ...(definition.videoEntries.length ? [] : ["video"]),
  ];
  return { missing, generated: has("main") };
}

// Picks the images that show a wardrobe. Files are scored by the scene keys
// (EP01_SC03) their names carry against the wardrobe's scene range and the
// costume it reuses.
import type { AssetImageEntry, ImageRole } from "./assetDefinitions";
import { characterImageRole, imageEntry, type IndexFile } from "./assetMedia";
import { byText, isImagePath, nameMatchesFile, normalizeAssetName, pad } from "./semanticValues";
import { wardrobeFolders, type WardrobeSummary } from "./wardrobes";

const sceneKey = (episode: number, scene: number) => `EP${pad(episode)}_SC${pad(scene)}`;

export function sceneKeysOf(text: string, knownEpisode: number | null): string[] {
  const keys = new Set<string>();
  for (const m of text.matchAll(/EP\s*0*(\d{1,3})[\s_-]*SC\s*0*(\d{1,3})/gi)) keys.add(sceneKey(+m[1], +m[2]));
  const episodes = [...text.matchAll(/EP\s*0*(\d{1,3})/gi)].map((m) => +m[1]);
  if (knownEpisode && (keys.size === 0 || episodes.every((n) => n === knownEpisode))) {
    for (const m of text.matchAll(/(?:^|[/_\s-])SC\s*0*(\d{1,3})/gi)) keys.add(sceneKey(knownEpisode, +m[1]));
  }
  return [...keys];
}

const episodeOf = (text: string) => {
  const match = /EP\s*0*(\d{1,3})/i.exec(text);
  return match ? +match[1] : null;
};
const namesEpisode = (text: string, episode: number | null) =>
  episode !== null && new RegExp(`EP0*${episode}(?!\\d)`, "i").test(text);

export function wardrobeImageScore(wardrobe: WardrobeSummary, file: { path: string; name: string }): number {
  const part = wardrobe.part;
  const rangeKeys = [...new Set([wardrobe.fromScene, wardrobe.toScene].flatMap((s) => sceneKeysOf(s, part)))];
  const reuseKeys = wardrobe.reuseExisting ? sceneKeysOf(wardrobe.reuseSource, part) : [];
  if (rangeKeys.length === 0 && reuseKeys.length === 0 && !part) return 0;
  const text = `${file.path} ${file.name}`;
  const fileKeys = new Set(sceneKeysOf(text, part));
  const all = (keys: string[]) => keys.length >= 2 && keys.every((key) => fileKeys.has(key));
  if (fileKeys.size > 0) {
    if (reuseKeys.some((key) => fileKeys.has(key))) return all(reuseKeys) ? 5 : 4;
    if (!rangeKeys.some((key) => fileKeys.has(key))) return -1;
    return all(rangeKeys) ? 3 : 2;
  }
  if (wardrobe.reuseExisting && namesEpisode(text, episodeOf(wardrobe.reuseSource))) return 2;
  if (namesEpisode(text, part)) return 1;
  return rangeKeys.length === 0 ? 0 : -1;
}

const characterFolders = ["资产/角色/", "assets/characters/"];
const inFolders = (path: string, folders: string[]) => folders.some((folder) => path.startsWith(folder));
const isHistory = (path: string) => /(^|\/)(history|历史)(\/|$)/i.test(path);
const isThumbnail = (path: string) => /(^|\/)thumbnails?(\/|$)/i.test(path);
const roleRank = (order: ImageRole[]) => (entry: AssetImageEntry) => order.indexOf(entry.role);

function isDefaultCostume(wardrobe: WardrobeSummary): boolean {
  if (!wardrobe.reuseExisting) return false;
  if (wardrobe.imagePathHints.some((path) => inFolders(path, characterFolders))) return true;
  const source = wardrobe.reuseSource;
  if (sceneKeysOf(source, null).length > 0 || episodeOf(source) !== null) return false;
  return ["default", "base", "默认", "基础", "原始", "角色定义"].some((word) => source.toLowerCase().includes(word));
}

export function wardrobeImageEntries(wardrobe: WardrobeSummary, files: IndexFile[]): AssetImageEntry[] {
  const index = new Map(files.map((file) => [file.path, file]));
  const unique = (entries: AssetImageEntry[]) =>
    entries.filter((entry, i) => entries.findIndex((other) => other.path === entry.path) === i);

  if (isDefaultCostume(wardrobe)) {
    const own = files.filter(
      (file) =>
        isImagePath(file.path) &&
        inFolders(file.path, characterFolders) &&
        !isHistory(file.path) &&
        !isThumbnail(file.path) &&
        (!wardrobe.characterName || nameMatchesFile(wardrobe.characterName, file)),
    );
    const hinted = wardrobe.imagePathHints.filter((path) => isImagePath(path) && inFolders(path, characterFolders));
    const rank = roleRank(["turnaround", "main", "reference"]);
    return unique(
      [...own.map((f) => f.path), ...hinted].map((path) => imageEntry(path, characterImageRole(path), index)),
    )
      .sort((a, b) => rank(a) - rank(b) || byText(a.name, b.name))
      .slice(0, 3);
  }

  const scored = (entry: AssetImageEntry) => ({ entry, score: wardrobeImageScore(wardrobe, entry) });
  const hinted = wardrobe.imagePathHints
    .filter(isImagePath)
    .map((path) => scored(imageEntry(path, "reference", index)));
  const nameKey = normalizeAssetName(wardrobe.characterName);
  const found = files
    .filter(
      (file) =>
        isImagePath(file.path) &&
        inFolders(file.path, wardrobeFolders) &&
        !isHistory(file.path) &&
        [...nameKey].length >= 2 &&
        normalizeAssetName(file.path).includes(nameKey),
    )
    .map((file) => scored(imageEntry(file.path, "main", index)));
  const rank = roleRank(["main", "reference", "turnaround"]);
  const kept = [...hinted, ...found].filter(({ score }) => score >= 0);
  return kept
    .filter(({ entry }, i) => kept.findIndex((other) => other.entry.path === entry.path) === i)
    .sort((a, b) => b.score - a.score || rank(a.entry) - rank(b.entry) || byText(a.entry.name, b.entry.name))
    .map(({ entry }) => entry)
    .slice(0, 3);
}

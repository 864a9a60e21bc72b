// Media files as the skill canvases show them, and the thumbnail a video is
// shown with.
import { canvasMediaId, cleanAssetName, episodeCodeOf, fileNameOf, normalizePath, stripExtension } from "./names";

/** One item of the project's workspace index, as the native side lists it. */
export interface WorkspaceEntry {
  name: string;
  path: string;
  isDir: boolean;
  size?: number | null;
  modifiedAt?: string | null;
  thumbnailDataUrl?: string | null;
}

export type CanvasMediaRole = "image" | "video" | "voice" | "turnaround" | "wardrobe";

export interface CanvasMediaRef {
  id: string;
  role: CanvasMediaRole;
  label: string;
  name: string;
  path: string;
  size: number | null;
  modifiedAt: string | null;
  thumbnailPath: string | null;
  thumbnailDataUrl: string | null;
  thumbnailModifiedAt: string | null;
  thumbnailSize: number | null;
  cacheVersion?: string;
}

export const isImagePath = (path: string) => /\.(png|jpe?g|webp|gif|avif)$/i.test(path.trim());
export const isVideoPath = (path: string) => /\.(mp4|mov|webm|m4v)$/i.test(path.trim());
export const isAudioPath = (path: string) => /\.(mp3|wav|m4a|aac|flac|ogg)$/i.test(path.trim());

/** What an asset canvas offers when the user picks a picture or a voice for an asset. */
export const IMAGE_FILE_TYPES = ["png", "jpg", "jpeg", "webp", "gif", "avif"];
export const AUDIO_FILE_TYPES = ["wav", "mp3", "m4a", "aac", "flac", "ogg"];

/** What the canvases offer in the file picker: the kinds above. */
export const CANVAS_MEDIA_FILE_TYPES = [
  ...IMAGE_FILE_TYPES,
  ...["mp4", "mov", "webm", "m4v"],
  ...["mp3", "wav", "m4a", "aac", "flac", "ogg"],
];

/** Where local files added on a canvas are copied inside the project. */
export const CANVAS_IMPORTS = ".mirevak/canvas-imports";

export function mediaRefOf(
  entry: WorkspaceEntry,
  role: CanvasMediaRole,
  label: string,
  thumbnail?: WorkspaceEntry | null,
): CanvasMediaRef {
  return {
    id: canvasMediaId(role, entry.path),
    role,
    label,
    modifiedAt: entry.modifiedAt ?? null,
    name: stripExtension(entry.name),
    path: normalizePath(entry.path),
    size: entry.size ?? null,
    thumbnailPath: thumbnail ? normalizePath(thumbnail.path) : null,
    thumbnailDataUrl: entry.thumbnailDataUrl || thumbnail?.thumbnailDataUrl || null,
    thumbnailModifiedAt: thumbnail?.modifiedAt ?? null,
    thumbnailSize: thumbnail?.size ?? null,
  };
}

/** The group number a path names (GROUP05, G5, GU02, 第3组), or null. */
export function groupNumberOf(text: string): number | null {
  const upper = normalizePath(text).toUpperCase();
  const patterns = [
    /(?:GROUP|_G|(?:^|\/)G)[_ -]?0*(\d{1,3})(?!\d)/,
    /(?:GU|UNIT|_U|(?:^|\/)U)[_ -]?0*(\d{1,3})(?!\d)/,
    /第?\s*(\d{1,3})\s*组/,
  ];
  for (const pattern of patterns) {
    const match = pattern.exec(upper);
    const value = match ? Number(match[1]) : 0;
    if (value > 0) return value;
  }
  const chinese = /第?([一二两三四五六七八九十]+)组/.exec(upper);
  const chineseValue = chinese ? chineseNumber(chinese[1]) : 0;
  if (chineseValue > 0) return chineseValue;
  const trailing = /(?:^|[^A-Z0-9])0*(\d{1,3})$/.exec(upper);
  const value = trailing ? Number(trailing[1]) : 0;
  return value > 0 ? value : null;
}

const CHINESE_DIGITS: Record<string, number> = { 一: 1, 二: 2, 两: 2, 三: 3, 四: 4, 五: 5, 六: 6, 七: 7, 八: 8, 九: 9 };

/** 二 → 2, 十 → 10, 十二 → 12, 二十 → 20, 二十三 → 23; anything else 0. */
function chineseNumber(text: string): number {
  const match = /^([一二两三四五六七八九])?(十)?([一二两三四五六七八九])?$/.exec(text);
  if (!match) return 0;
  const [, tens, ten, units] = match;
  if (!ten) return tens && !units ? CHINESE_DIGITS[tens] : 0;
  return (tens ? CHINESE_DIGITS[tens] : 1) * 10 + (units ? CHINESE_DIGITS[units] : 0);
}

const cleanedLower = (text: string) => cleanAssetName(text).toLowerCase();
const CHARACTER_VIDEO_ROOTS = ["资产/角色/视频参考/", "assets/characters/videos/"];

function isThumbnailCandidate(path: string): boolean {
  const lower = path.toLowerCase();
  if (lower.includes("/history/")) return false;
  return (
    /(^|\/)thumbnails?\//.test(lower) ||
    lower.includes("/last_frames/") ||
    /last[_ -]?frame|poster|thumbnail|封面|尾帧/.test(lower)
  );
}

/** The image a video is shown with: a character reference-video thumbnail, else a poster or last frame. */
export function videoThumbnailOf(videoPath: string, images: readonly WorkspaceEntry[]): WorkspaceEntry | null {
  const video = normalizePath(videoPath);
  const videoName = cleanedLower(stripExtension(fileNameOf(video)));
  if (!videoName) return null;
  const characterThumb = images.find((image) => {
    const path = normalizePath(image.path);
    if (!CHARACTER_VIDEO_ROOTS.some((root) => path.startsWith(root))) return false;
    if (!path.includes("/thumbnail") && !path.includes("/thumbnails/")) return false;
    const name = cleanedLower(stripExtension(fileNameOf(path)));
    return Boolean(name) && (name === videoName || name.includes(videoName) || videoName.includes(name));
  });
  if (characterThumb) return characterThumb;

  const group = groupNumberOf(stripExtension(fileNameOf(video)));
  const videoEpisode = episodeCodeOf(video);
  return (
    images.find((image) => {
      const path = normalizePath(image.path);
      if (!isThumbnailCandidate(path)) return false;
      const cleanedPath = cleanedLower(path);
      if (cleanedLower(stripExtension(fileNameOf(path))).includes(videoName) || cleanedPath.includes(videoName))
        return true;
      if (group === null) return false;
      const imageEpisode = episodeCodeOf(path);
      if (videoEpisode && imageEpisode && videoEpisode !== imageEpisode) return false;
      const padded = String(group).padStart(2, "0");
      return cleanedPath.includes(`group${padded}`) || cleanedPath.includes(`g${padded}`);
    }) ?? null
  );
}

export type EpisodeAssetKind = "character" | "scene" | "prop" | "wardrobe" | "audio" | "asset";

/** An asset as a canvas connects it to groups and segments. */
export interface EpisodeAsset {
  id: string;
  kind: EpisodeAssetKind;
  name: string;
  detail: string;
  path?: string;
  media?: CanvasMediaRef | null;
}

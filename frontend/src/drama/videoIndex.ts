// The scripts' indexes of generated clips and their last frames.
import { fileNameOf, firstText, isJsonObject, isVideoPath } from "./semanticValues";

export type VideoIndexEntry = { sceneId: string; videoPath: string; sourcePath: string };
export type LastFrameEntry = { groupKey: string; videoPath: string; sourcePath: string };

export const videoIndexPaths = [".mirevak/runs/video_index.json", "output/videos/reference_to_video_clip_index.json"];
export const lastFrameIndexPaths = [
  ".mirevak/runs/video_last_frame_index.json",
  "output/videos/reference_to_video_clip_last_frame_index.json",
];

const clipFolder = "视频片段/视频/";
const anchors = [clipFolder, "视频片段/", "output/videos/"];

// Older scripts wrote absolute or bare paths; the workspace keeps clips under
// one folder, so paths are cut back to it or placed in it.
export function normalizeClipPath(path: string): string {
  const text = path.trim().replace(/\\/g, "/");
  for (const anchor of anchors) {
    const at = text.lastIndexOf(anchor);
    if (at >= 0) return text.slice(at);
  }
  const lower = text.toLowerCase();
  const bareVideo = !text.includes("/") && isVideoPath(text) && fileNameOf(text) === text;
  if (
    lower.startsWith("ep") ||
    lower.startsWith("reference_video_clips/") ||
    lower.startsWith("last_frames/") ||
    bareVideo
  ) {
    return `${clipFolder}${text}`;
  }
  return text;
}

export function parseVideoIndex(document: unknown, sourcePath: string): VideoIndexEntry[] {
  if (!isJsonObject(document)) return [];
  return Object.entries(document).flatMap(([key, value]) =>
    typeof value === "string" && value.trim() && key.trim()
      ? [{ sceneId: key.trim().toUpperCase(), videoPath: normalizeClipPath(value), sourcePath }]
      : [],
  );
}

export function parseLastFrameIndex(document: unknown, sourcePath: string): LastFrameEntry[] {
  if (!isJsonObject(document)) return [];
  return Object.entries(document).flatMap(([key, value]) => {
    const videoPath = isJsonObject(value) ? firstText(value, ["videoPath", "video_path", "outputPath"]) : "";
    return videoPath && key.trim()
      ? [{ groupKey: key.trim(), videoPath: normalizeClipPath(videoPath), sourcePath }]
      : [];
  });
}

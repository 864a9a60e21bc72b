// What the project file tree of a workflow project is told about the
// project's own folders: the first folders of its path contract, so that an
// English layout (or a manifest's own paths) shows its files as the Chinese
// defaults do.
import { useMemo } from "react";
import type { DramaPathContract } from "../drama/model/pathContract";
import type { RedrawPathContract } from "../redraw/model/pathContract";
import type { FileRuleOptions } from "../workspace/projectFileRules";

const DRAMA_FOLDER_KEYS = [
  "sourceScripts",
  "scriptParts",
  "assets",
  "characterDefinitions",
  "sceneDefinitions",
  "propDefinitions",
  "ignoredAssets",
  "storyboardParts",
  "characters",
  "scenes",
  "props",
  "wardrobe",
  "referenceVideos",
  "freeGeneration",
  "sceneGroups",
  "videoGroupPrompts",
  "generatedVideos",
  "supplements",
  "mergedVideos",
  "subtitles",
  "covers",
  "audios",
];
const REDRAW_FOLDER_KEYS = [
  "sourceVideos",
  "analysis",
  "targetAssets",
  "targetSubtitles",
  "targetStoryboards",
  "videoSegments",
  "supplements",
  "finalOutputs",
];

const firstSegment = (path: string | undefined) =>
  (path ?? "")
    .replace(/\\/g, "/")
    .replace(/^\.?\//, "")
    .split("/")[0];

function firstFolders(paths: Record<string, string>, keys: string[]): string[] {
  const folders = keys.map((key) => firstSegment(paths[key])).filter((f) => f !== "" && f !== ".mirevak");
  return [...new Set(folders)];
}

/** The tree's rules for a drama project with this path contract. */
export const dramaFileRules = (contract: DramaPathContract): FileRuleOptions => ({
  workflowFolders: firstFolders(contract.paths, DRAMA_FOLDER_KEYS),
  mergedVideosFolder: firstSegment(contract.paths.mergedVideos) || undefined,
});

/** The tree's rules for a canonical redraw project with this path contract. */
export const redrawFileRules = (contract: RedrawPathContract): FileRuleOptions => ({
  workflowFolders: firstFolders(contract.paths, REDRAW_FOLDER_KEYS),
});

/** The rules of the selected project's tree, the same object while its contract stays. */
export function useFileTreeRules(
  workflow: "drama" | "redraw" | null,
  drama: DramaPathContract,
  redraw: RedrawPathContract | null,
): FileRuleOptions | undefined {
  return useMemo(() => {
    if (workflow === "drama") return dramaFileRules(drama);
    return workflow === "redraw" && redraw ? redrawFileRules(redraw) : undefined;
  }, [workflow, drama, redraw]);
}

// The nine-step progress strip above the drama panel.
import type { Translate } from "../../shared/lib/textKeys";
import type { DramaWorkspaceModel } from "./workspaceModel";
import { dramaWorkspaceKey as key, type DramaWorkspaceTextName } from "../../locales";

export interface DramaStage {
  id: string;
  label: string;
  complete: boolean;
  summary: string;
}

/** The settings stage: complete, still to fill in, or there but refused on read. */
export type ConfigStage = "ready" | "missing" | "unreadable";

export function dramaStages(config: ConfigStage, model: DramaWorkspaceModel, t: Translate): DramaStage[] {
  const counted: [string, DramaWorkspaceTextName, number][] = [
    ["script", "stageScriptShort", model.sourceScripts.length + model.scriptParts.length],
    ["assets", "stageAssetsShort", model.assetDefinitions.length + model.wardrobeSummaries.length],
    ["storyboard", "stageStoryboardShort", model.storyboardParts.length + model.wardrobeParts.length],
    ["groups", "stageGroupsShort", model.sceneGroups.length],
    ["clips", "stageClipsShort", model.videoGroups.length],
    ["supplement", "stageSupplementShort", model.supplements.length],
    ["merge", "stageMergeShort", model.mergedVideos.length],
    ["cover", "stageCoverShort", model.covers.length],
  ];
  return [
    {
      id: "config",
      label: t(key("stageConfigShort")),
      complete: config === "ready",
      summary: t(key(config)),
    },
    ...counted.map(([id, label, count]) => ({ id, label: t(key(label)), complete: count > 0, summary: String(count) })),
  ];
}

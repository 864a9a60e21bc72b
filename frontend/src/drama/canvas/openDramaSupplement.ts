// Hands a run of a drama group's shots to the desktop's pickup-shot dialog.
import type { EpisodeGroup as SharedGroup, EpisodeShot } from "../../canvas/episodeGroup";
import type { EpisodeAsset, WorkspaceEntry } from "../../canvas/media";
import {
  dramaSupplementAffixes,
  nextSupplementOutputPath,
  supplementContextVideos,
  supplementGroupCode,
  supplementReferencesOf,
} from "../../canvas/supplement/model";
import type { SupplementHost } from "../../canvas/supplement/SupplementHost";
import type { DramaPathContract } from "../model/pathContract";
import { projectAssetOptions } from "../projectAssets";
import type { EpisodeGroup } from "./episodeModel";

/** The drama group in the shape the pickup-shot dialog reads. */
export const sharedGroupOf = (group: EpisodeGroup): SharedGroup => ({
  id: group.id,
  groupLabel: group.groupLabel,
  groupKey: group.groupKey,
  groupNumber: group.groupNumber,
  durationSeconds: group.durationSeconds,
  prompt: group.prompt,
  promptStatus: group.promptStatus ?? "ready",
  shots: group.shots,
  references: group.references,
  video: group.video,
  sourceVideo: null,
  supplements: group.supplements.flatMap((s) => (s.media ? [s.media] : [])),
  storyboard: null,
});

export function openDramaSupplement(input: {
  host: SupplementHost;
  groups: readonly EpisodeGroup[];
  group: EpisodeGroup;
  shots: EpisodeShot[];
  episodeCode: string;
  contract: DramaPathContract;
  entries: readonly WorkspaceEntry[];
  projectConfig: unknown;
  contextLabel(which: "previous" | "current" | "next", groupLabel: string): string;
}) {
  const { host, group, contract } = input;
  const list = input.groups.map(sharedGroupOf);
  const target = sharedGroupOf(group);
  const contextVideos = supplementContextVideos(list, target, input.contextLabel);
  const { prefix, suffix } = dramaSupplementAffixes(
    contract.paths.supplements,
    input.episodeCode,
    supplementGroupCode(group),
    contract.pathLanguage,
  );
  const used = [...input.entries.map((e) => e.path), ...host.supplementTasks.map((task) => task.outputPath)];
  const projectAssets: EpisodeAsset[] = (["character", "scene", "prop", "wardrobe", "audio"] as const).flatMap((kind) =>
    projectAssetOptions(kind, input.entries),
  );
  host.openSupplement({
    workflow: "drama",
    projectConfig: input.projectConfig,
    projectAssets,
    draft: {
      group: target,
      shots: input.shots,
      contextVideos,
      references: supplementReferencesOf(target, contextVideos),
      outputPath: nextSupplementOutputPath(prefix, suffix, used),
    },
  });
}

// The groups of one redraw episode: the episode model merged with the
// files that describe its groups, read again as their listing entries change.
import { useMemo } from "react";
import type { WorkspaceEntry } from "../../../bridge";
import type { RedrawPathContract } from "../../model/pathContract";
import type { RedrawAssetModel } from "../model/assetModel";
import {
  buildRedrawEpisodeGroups,
  mergeRedrawEpisodePlans,
  redrawFinalPromptFilesOf,
  redrawGroupPlanFileOf,
  redrawPromptFileOf,
} from "../model/episodeGroups";
import type { RedrawReferenceIndex } from "../model/referenceIndex";
import { buildRedrawEpisodeModel } from "../model/segments";
import { useFileTexts } from "../useRedrawProjectFiles";
import { useReportRefusedDocuments } from "../../../canvas/frame";
import { ROOT_CONFIG_FILE } from "../../../canvas/documentKeys";

const STORYBOARDS_FILE = ".mirevak/redraw/group_storyboards.json";
const STATE_FILE = ".mirevak/redraw/state.json";

export interface RedrawEpisodeSource {
  projectId: string;
  episodeNumber: number;
  episodeCode: string;
  entries: readonly WorkspaceEntry[];
  contract: RedrawPathContract;
  assetModel: RedrawAssetModel;
  referenceIndex: RedrawReferenceIndex;
}

export function useRedrawEpisodeGroups(source: RedrawEpisodeSource) {
  const { projectId, entries, contract, episodeNumber, episodeCode, assetModel, referenceIndex } = source;
  const promptPath = redrawPromptFileOf(entries, episodeNumber, contract);
  const planPath = redrawGroupPlanFileOf(entries, episodeNumber, contract);
  const finalPromptPaths = useMemo(() => redrawFinalPromptFilesOf(entries, episodeNumber), [entries, episodeNumber]);
  const paths = useMemo(
    () =>
      [
        promptPath,
        planPath !== promptPath ? planPath : null,
        STORYBOARDS_FILE,
        STATE_FILE,
        ROOT_CONFIG_FILE,
        ...finalPromptPaths,
      ].filter((path): path is string => Boolean(path)),
    [promptPath, planPath, finalPromptPaths],
  );
  const { texts, loading, refused } = useFileTexts(projectId, paths, entries);
  useReportRefusedDocuments(refused);

  const built = useMemo(() => {
    const text = (path: string | null) => (path ? (texts.get(path)?.content ?? null) : null);
    const model = buildRedrawEpisodeModel({
      assetModel,
      entries,
      episodeCode,
      episodeNumber,
      pathContract: contract,
      referenceIndex,
    });
    const segments = mergeRedrawEpisodePlans({
      model,
      groupPlanContent: text(planPath),
      promptDraftContent: text(promptPath),
      finalPromptContents: finalPromptPaths.flatMap((path) => (texts.has(path) ? [texts.get(path)!] : [])),
    });
    const groups = buildRedrawEpisodeGroups({
      segments,
      episodeCode,
      entries,
      groupStoryboardsContent: text(STORYBOARDS_FILE),
      redrawTaskStateContent: text(STATE_FILE),
      pathContract: contract,
    });
    return { model, groups };
  }, [
    assetModel,
    referenceIndex,
    entries,
    episodeCode,
    episodeNumber,
    contract,
    texts,
    planPath,
    promptPath,
    finalPromptPaths,
  ]);

  return { ...built, texts, loading, promptPath };
}

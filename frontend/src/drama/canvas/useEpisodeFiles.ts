// A project file the canvas shows and edits, read again when the index shows
// a new size or time. After the canvas wrote it, the written file is taken
// as is.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { WorkspaceFilePreview } from "../../bridge";
import {
  groupVisibilityKey,
  readGroupVisibility,
  useReportRefusedDocuments,
  writeGroupVisibility,
} from "../../canvas/frame";
import type { WorkspaceEntry } from "../../canvas/media";
import { readDocumentOrRefusal, type RefusedDocument } from "../../shared/lib/textFile";
import type { DramaAssetModel } from "../assetModel";
import type { DramaPathContract } from "../model/pathContract";
import {
  groupPlanFileOf,
  groupVideosOf,
  storyboardFileOf,
  supplementVideosOf,
  videoPromptFileOf,
} from "./episodeFiles";
import { buildEpisodeModel, type EpisodeGroup, type SupplementTaskLike } from "./episodeModel";

interface Loaded {
  path: string;
  file: WorkspaceFilePreview | null;
  /** Why the file, there, could not be read. */
  refused: RefusedDocument | null;
}

export function useProjectFile(projectId: string, entry: WorkspaceEntry | null) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const version = entry ? `${entry.path}\n${entry.size ?? ""}\n${entry.modifiedAt ?? ""}` : "";
  useEffect(() => {
    if (!entry) return;
    let live = true;
    // A different file clears the old text while it is read.
    setLoaded((current) => (current?.path === entry.path ? current : null));
    void readDocumentOrRefusal(projectId, entry.path).then(({ file, refused }) => {
      if (!live) return;
      // A file gone on a re-read keeps what was shown; one refused is said so, never shown as it was.
      setLoaded((current) =>
        file === null && !refused && current?.path === entry.path ? current : { path: entry.path, file, refused },
      );
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [projectId, version]);
  const current = entry && loaded?.path === entry.path ? loaded : null;
  return {
    file: current?.file ?? null,
    text: current?.file?.content ?? null,
    refused: current?.refused ?? null,
    loading: entry !== null && current === null,
    set: (file: WorkspaceFilePreview) => entry && setLoaded({ path: entry.path, file, refused: null }),
  };
}

/** The files of one episode, read, and the episode's model built from them. */
export function useEpisodeModel(input: {
  projectId: string;
  entries: readonly WorkspaceEntry[];
  contract: DramaPathContract;
  assetModel: DramaAssetModel;
  episodeNumber: number;
  projectConfig: Record<string, unknown> | null;
  supplementTasks: readonly SupplementTaskLike[];
}) {
  const { t } = useTranslation();
  const { projectId, entries, contract, assetModel, episodeNumber, projectConfig, supplementTasks } = input;
  const files = useMemo(
    () => ({
      prompt: videoPromptFileOf(entries, episodeNumber, contract),
      plan: groupPlanFileOf(entries, episodeNumber, contract),
      storyboard: storyboardFileOf(entries, episodeNumber, contract),
      videos: groupVideosOf(entries, episodeNumber, contract),
      supplements: supplementVideosOf(entries, episodeNumber, contract),
    }),
    [entries, episodeNumber, contract],
  );
  const prompt = useProjectFile(projectId, files.prompt);
  const plan = useProjectFile(projectId, files.plan);
  const storyboard = useProjectFile(projectId, files.storyboard);
  useReportRefusedDocuments(
    [prompt.refused, plan.refused, storyboard.refused].filter((r): r is RefusedDocument => r !== null),
  );
  const narrativeMode = String(projectConfig?.narrativeMode ?? projectConfig?.narrative_mode ?? "");
  const model = useMemo(
    () =>
      buildEpisodeModel({
        assetModel,
        entries,
        episodeNumber,
        groupPlanContent: plan.text,
        videoPromptContent: prompt.text,
        storyboardContent: storyboard.text,
        narrativeMode,
        videos: files.videos,
        supplementVideos: files.supplements,
        supplementTasks,
        texts: {
          definitionPending: t("agent.desktop.skillCanvas.assetCanvas.definitionPendingImage"),
          narratorPending: t("agent.desktop.skillCanvas.episodeCanvas.narratorVoicePending"),
        },
      }),
    [
      assetModel,
      entries,
      episodeNumber,
      files,
      narrativeMode,
      plan.text,
      prompt.text,
      storyboard.text,
      supplementTasks,
      t,
    ],
  );
  return { files, prompt, model };
}

/** Which groups of an episode are shown: the user's stored choice, else the first five. */
export function useGroupVisibility(
  scope: { id: string; path: string },
  episodeNumber: number,
  groups: readonly EpisodeGroup[],
) {
  const storageKey = groupVisibilityKey(scope, `episode:${episodeNumber}`);
  const [chosen, setChosen] = useState<string[] | null>(null);
  const known = useMemo(() => new Set(groups.map((g) => g.id)), [groups]);
  const visibleIds = useMemo(
    () =>
      chosen?.filter((id) => known.has(id)) ??
      readGroupVisibility(storageKey, known) ??
      groups.slice(0, 5).map((g) => g.id),
    [chosen, known, groups, storageKey],
  );
  // Nothing is stored for an episode without groups.
  const hasGroups = groups.length > 0;
  const storeVisible = useCallback(
    (ids: string[]) => {
      setChosen(ids);
      if (hasGroups) writeGroupVisibility(storageKey, ids);
    },
    [hasGroups, storageKey],
  );
  return { known, visibleIds, storeVisible };
}

// What the episode canvas's inspector is open on, looked up again as the
// files change, so a switched video use or a saved prompt shows in it.
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { WorkspaceEntry } from "../../../bridge";
import type { EpisodeGroup } from "../../../canvas/episodeGroup";
import type { CanvasMediaRef, EpisodeAsset } from "../../../canvas/media";
import {
  redrawGroupVideoSelection,
  redrawPromptCandidates,
  redrawReferenceSelection,
  redrawStoryboardSelection,
  redrawVideoOnlySelection,
} from "../model/inspectorSelections";

const K = "agent.desktop.skillCanvas";
const E = `${K}.redrawEpisodeCanvas`;
const NO_CANDIDATES: string[] = [];

/** The canvas item the inspector is open on. */
export type InspectedKey = { kind: "storyboard" | "video" | "source" | "reference" | "final"; id: string };

export function useEpisodeInspector(input: {
  episodeCode: string;
  groups: readonly EpisodeGroup[];
  references: readonly EpisodeAsset[];
  finalVideo: CanvasMediaRef | null;
  promptPath: string | null;
  entries: readonly WorkspaceEntry[];
}) {
  const { t } = useTranslation();
  const { episodeCode, groups, references, finalVideo, promptPath, entries } = input;
  const [key, setKey] = useState<InspectedKey | null>(null);
  const selection = useMemo(() => {
    if (!key) return null;
    if (key.kind === "final")
      return finalVideo ? redrawVideoOnlySelection("final", episodeCode, finalVideo, t(`${E}.finalVideo`)) : null;
    if (key.kind === "reference") {
      const asset = references.find((reference) => reference.id === key.id);
      return asset ? redrawReferenceSelection(asset) : null;
    }
    const group = groups.find((candidate) => candidate.id === key.id);
    if (!group) return null;
    if (key.kind === "storyboard") return redrawStoryboardSelection(group, t(`${E}.storyboardImage`));
    if (key.kind === "video") return redrawGroupVideoSelection(group, t(`${K}.episodeCanvas.groupVideo`));
    return group.sourceVideo
      ? redrawVideoOnlySelection(`source:${group.id}`, group.groupLabel, group.sourceVideo, t(`${E}.sourceVideo`))
      : null;
  }, [key, groups, references, finalVideo, episodeCode, t]);
  const listing = useMemo(() => entries.map((entry) => entry.path), [entries]);
  const candidates = useMemo(() => {
    if (!selection || key?.kind === "storyboard") return NO_CANDIDATES;
    if (key?.kind === "video") return promptPath ? [promptPath] : NO_CANDIDATES;
    return selection.promptEnabled ? redrawPromptCandidates(selection, listing) : NO_CANDIDATES;
  }, [selection, key, promptPath, listing]);
  return { selection, candidates, open: setKey, close: () => setKey(null) };
}

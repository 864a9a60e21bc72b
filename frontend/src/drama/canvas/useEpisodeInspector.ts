// What the episode canvas shows of one item at a time: the prompt inspector
// on an asset or a group video, or, for a group with neither a video nor a
// prompt, the group viewer.
import { useCallback, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { EpisodeAsset } from "../../canvas/media";
import { groupVideoSelection } from "../../canvas/inspector/episodeSelections";
import type { InspectorSelection } from "../../canvas/inspector/promptSources";
import type { DramaAssetModel } from "../assetModel";
import type { EpisodeGroup } from "./episodeModel";
import { inspectorSelectionOfAsset } from "./selections";

const K = "agent.desktop.skillCanvas.episodeCanvas";

export function useEpisodeInspector(input: {
  assetModel: DramaAssetModel;
  groups: readonly EpisodeGroup[];
  promptPath: string | null;
  referencesOf(group: EpisodeGroup): EpisodeAsset[];
}) {
  const { t } = useTranslation();
  const { assetModel, groups, promptPath, referencesOf } = input;
  const [inspector, setInspector] = useState<{ selection: InspectorSelection; candidates: string[] } | null>(null);
  const [viewerId, setViewerId] = useState<string | null>(null);
  const [flash, setFlash] = useState(0);

  const openAsset = useCallback(
    (asset: EpisodeAsset) => setInspector(inspectorSelectionOfAsset(asset, assetModel)),
    [assetModel],
  );
  const openGroup = useCallback(
    (group: EpisodeGroup) => {
      if (!group.video && !group.prompt) {
        setInspector(null);
        setViewerId(group.id);
        return;
      }
      setViewerId(null);
      setInspector({
        selection: groupVideoSelection(group, t(`${K}.groupVideo`)),
        candidates: promptPath ? [promptPath] : [],
      });
    },
    [promptPath, t],
  );
  /** The canvas rewrote a group's prompt: an inspector open on it shows the new text, flashing. */
  const promptRewritten = useCallback((groupId: string, prompt: string) => {
    setInspector((open) =>
      open?.selection.episodeGroup?.groupId === groupId
        ? {
            ...open,
            selection: { ...open.selection, episodeGroup: { ...open.selection.episodeGroup, promptText: prompt } },
          }
        : open,
    );
    setFlash((n) => n + 1);
  }, []);
  // A group video's inspector names the assets wired to the group now, also
  // after a connection changed while it was open.
  const inspected = useMemo(() => {
    const open = inspector?.selection.episodeGroup;
    const group = open && groups.find((candidate) => candidate.id === open.groupId);
    if (!inspector || !open || !group) return inspector;
    return {
      ...inspector,
      selection: { ...inspector.selection, episodeGroup: { ...open, connectedAssets: referencesOf(group) } },
    };
  }, [inspector, groups, referencesOf]);

  const viewed = groups.find((g) => g.id === viewerId) ?? null;
  return useMemo(
    () => ({
      inspected,
      flash,
      viewed,
      openAsset,
      openGroup,
      promptRewritten,
      closeInspector: () => setInspector(null),
      closeViewer: () => setViewerId(null),
      /** Closes the viewer unless it shows one of the groups still shown. */
      keepViewerOf: (ids: readonly string[]) => setViewerId((id) => (id && ids.includes(id) ? id : null)),
    }),
    [flash, inspected, openAsset, openGroup, promptRewritten, viewed],
  );
}

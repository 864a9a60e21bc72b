// Wiring reference assets to the groups of a redraw episode: onto a group's
// storyboard through the workflow's action, onto the group itself in the
// episode's video-prompt file. Failures are logged and change nothing; a
// press that changes nothing says why.
import type { Connection } from "@xyflow/react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, frontendLogger } from "../../../bridge";
import type { EpisodeGroup } from "../../../canvas/episodeGroup";
import { rewriteGroupReferences } from "../../../canvas/groupReferences";
import type { EpisodeAsset } from "../../../canvas/media";
import { formatJsonFile } from "../../../shared/lib/jsonEdit";
import { guardedWrite, projectFiles } from "../../../shared/lib/textFile";
import { supplementGroupCode } from "../../../canvas/supplement/model";
import {
  actionErrorOf,
  storyboardDropAction,
  storyboardRemovalAction,
  storyboardVideoReferenceAction,
  type RedrawCanvasActionRequest,
} from "../model/canvasActions";
import type { ProjectFileText } from "../useRedrawProjectFiles";
import type { RunRedrawAction } from "../useRedrawAction";
import { shownError } from "../../../shared/lib/nativeRefusals";

/** The group the user works on, and whether its storyboard rather than the group is meant. */
export type EpisodeSelection = { groupId: string; storyboard: boolean } | null;

interface Input {
  projectId: string;
  episodeCode: string;
  groups: readonly EpisodeGroup[];
  references: readonly EpisodeAsset[];
  promptFile: ProjectFileText | undefined;
  runAction: RunRedrawAction | null;
  selection: EpisodeSelection;
  select(selection: EpisodeSelection): void;
  onFilesChanged(): void;
}

const logFailure = (message: string, error: unknown) =>
  void frontendLogger.error(message, { error: errorMessageOf(error) });
const C = "agent.desktop.skillCanvas.episodeCanvas";

export function useEpisodeConnections(input: Input) {
  const { t } = useTranslation();
  const { episodeCode, groups, references, promptFile, runAction } = input;

  /** Tells the user why a press changed nothing. */
  const refuse = (reason: "noGroup" | "notRead" | "unchanged", asset?: EpisodeAsset, group?: EpisodeGroup) =>
    void toast.error(t(`${C}.disconnectRefused.${reason}`, { asset: asset?.name, group: group?.groupLabel }));
  const fail = (log: string, error: unknown) => {
    logFailure(log, error);
    toast.error(t(`${C}.connectionFailed`, { error: shownError(error, t) }));
  };

  const runStoryboardAction = async (request: RedrawCanvasActionRequest | null, failure: string) => {
    if (!runAction || !request) return;
    try {
      const error = actionErrorOf(await runAction(request), "failed");
      if (error) throw new Error(error);
    } catch (error) {
      fail(failure, error);
    }
  };

  /** What a rewrite of the prompt file came to: written, not read yet, or nothing to change. */
  const rewriteGroup = async (
    group: EpisodeGroup,
    asset: EpisodeAsset,
    operation: "add" | "remove",
  ): Promise<"written" | "notRead" | "unchanged" | "failed"> => {
    if (!promptFile) return "notRead";
    try {
      const rewrite = rewriteGroupReferences({
        asset,
        content: promptFile.content,
        group: { ...group, groupKey: supplementGroupCode(group) },
        groups,
        operation,
      });
      if (!rewrite.changed) return "unchanged";
      const content = formatJsonFile(rewrite.content);
      const written = await guardedWrite(projectFiles(input.projectId), promptFile, content);
      if (written.kind === "changed") toast.error(t(`${C}.fileChanged`));
      if (operation === "add") input.select({ groupId: group.id, storyboard: false });
      input.onFilesChanged();
      return "written";
    } catch (error) {
      fail("[SkillCanvasPage] Failed to update redraw group connection", error);
      return "failed";
    }
  };

  /** A reference released over a storyboard or a group node. */
  const connect = (connection: Connection) => {
    const [kind, ...rest] = connection.target.split("|");
    const group = groups.find((candidate) => candidate.id === rest.join("|"));
    const asset = references.find((reference) => `reference|${reference.id}` === connection.source);
    if (!group || !asset) return;
    if (kind === "storyboard" && group.storyboard) {
      const request = storyboardDropAction(episodeCode, group.storyboard.group, group.storyboard.references, asset);
      if (!request) return;
      input.select({ groupId: group.id, storyboard: true });
      void runStoryboardAction(request, "[SkillCanvasPage] Failed to update group storyboard connection");
    } else if (kind === "group") {
      void rewriteGroup(group, asset, "add");
    }
  };

  const selectedGroup = groups.find((group) => group.id === input.selection?.groupId) ?? null;
  const onSelectedStoryboard = Boolean(input.selection?.storyboard && selectedGroup?.storyboard);
  /** The references the selected group (or its selected storyboard) holds. */
  const connectedReferences: readonly EpisodeAsset[] = !selectedGroup
    ? []
    : onSelectedStoryboard
      ? selectedGroup.storyboard!.references
      : selectedGroup.references;

  /** Takes a reference off the selected storyboard, else off the selected group; says why when nothing changes. */
  const takeOff = async (asset: EpisodeAsset) => {
    if (!selectedGroup) return refuse("noGroup", asset);
    if (onSelectedStoryboard) {
      const board = selectedGroup.storyboard!;
      const request = storyboardRemovalAction(episodeCode, board.group, board.references, asset);
      if (!request) return refuse("unchanged", asset, selectedGroup);
      return runStoryboardAction(request, "[SkillCanvasPage] Failed to update group storyboard connection");
    }
    const outcome = await rewriteGroup(selectedGroup, asset, "remove");
    if (outcome === "notRead" || outcome === "unchanged") refuse(outcome, asset, selectedGroup);
  };
  const disconnect = (asset: EpisodeAsset) => void takeOff(asset);

  const toggleVideo = (group: EpisodeGroup) => {
    if (!group.storyboard) return;
    void runStoryboardAction(
      storyboardVideoReferenceAction(episodeCode, group.storyboard.group, !group.storyboard.usedForVideo),
      "[SkillCanvasPage] Failed to update storyboard video reference",
    );
  };

  return { connect, disconnect, toggleVideo, connectedReferences, onSelectedStoryboard };
}

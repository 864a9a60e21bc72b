// The episode canvas's edits of its video-prompt file: connecting an asset to
// a group, disconnecting it, and removing it from every group. A file the
// agent changed since the canvas read it is not written over: the canvas
// shows the newer file and tells the user.
import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { frontendLogger, type WorkspaceFilePreview } from "../../bridge";
import type { EpisodeAsset } from "../../canvas/media";
import { guardedWrite, projectFiles } from "../../shared/lib/textFile";
import { rewriteGroupReferences, type ReferenceGroup } from "../../canvas/groupReferences";
import type { EpisodeGroup } from "./episodeModel";

const K = "agent.desktop.skillCanvas.episodeCanvas";

/** The video-prompt file as the canvas holds it. */
export interface PromptFile {
  file: WorkspaceFilePreview | null;
  text: string | null;
  set(file: WorkspaceFilePreview): void;
}

export type EditOutcome =
  | { kind: "unchanged" }
  | { kind: "written"; prompt: string; promptsByGroupId: Record<string, string> }
  | { kind: "failed" };

const refGroup = (group: EpisodeGroup): ReferenceGroup => group;

export function useEpisodeEdits(input: {
  projectId: string;
  prompt: PromptFile;
  groups: readonly EpisodeGroup[];
  onFilesChanged(): void;
}) {
  const { t } = useTranslation();
  const { projectId, prompt, groups, onFilesChanged } = input;

  const edit = useCallback(
    async (
      asset: EpisodeAsset,
      group: EpisodeGroup | null,
      operation: "add" | "remove",
      failure: string,
    ): Promise<EditOutcome> => {
      if (!prompt.file || prompt.text === null) return { kind: "failed" };
      const result = rewriteGroupReferences({
        asset,
        content: prompt.text,
        group: group ? refGroup(group) : null,
        groups: groups.map(refGroup),
        operation,
      });
      if (!result.changed) return { kind: "unchanged" };
      try {
        const written = await guardedWrite(projectFiles(projectId), prompt.file, result.content);
        if (written.kind === "changed") {
          // The agent wrote a newer version: show it and write nothing.
          if (written.current) prompt.set(written.current);
          toast.error(t(`${K}.fileChanged`));
          return { kind: "failed" };
        }
        prompt.set(written.file);
        onFilesChanged();
        return { kind: "written", prompt: result.prompt, promptsByGroupId: result.promptsByGroupId };
      } catch (error) {
        frontendLogger.error(failure, error);
        return { kind: "failed" };
      }
    },
    [groups, onFilesChanged, projectId, prompt, t],
  );

  return {
    /** Without a loaded prompt file, connecting does nothing. */
    canEdit: prompt.file !== null && prompt.text !== null,
    connect: (asset: EpisodeAsset, group: EpisodeGroup) =>
      edit(asset, group, "add", "[SkillCanvasPage] Failed to connect episode asset to group"),
    disconnect: (asset: EpisodeAsset, group: EpisodeGroup) =>
      edit(asset, group, "remove", "[SkillCanvasPage] Failed to disconnect episode asset from group"),
    removeEverywhere: (asset: EpisodeAsset) =>
      edit(asset, null, "remove", "[SkillCanvasPage] Failed to remove episode asset reference"),
  };
}

// The episode canvas's toolbar: the group navigator and the restore of the
// episode's reference plan, which asks before it overwrites manual wiring.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf } from "../../../bridge";
import type { EpisodeGroup } from "../../../shared/canvas/episodeGroup";
import { ConfirmDialog } from "../../../shared/ui/ConfirmDialog";
import { Spinner } from "../../../shared/ui/Spinner";
import { actionErrorOf, restoreGroupReferencesAction } from "../model/canvasActions";
import type { RunRedrawAction } from "../useRedrawAction";

const E = "agent.desktop.skillCanvas.redrawEpisodeCanvas";

export function EpisodeToolbar({
  episodeCode,
  groups,
  selectedGroupId,
  runAction,
  onChooseGroup,
}: {
  episodeCode: string;
  groups: readonly EpisodeGroup[];
  selectedGroupId: string | null;
  runAction: RunRedrawAction | null;
  onChooseGroup(group: EpisodeGroup): void;
}) {
  const { t } = useTranslation();
  const [restoring, setRestoring] = useState(false);
  const [confirming, setConfirming] = useState(false);

  const restore = async () => {
    setConfirming(false);
    if (!runAction) return void toast.error(t(`${E}.restoreReferencesUnavailable`));
    setRestoring(true);
    try {
      const failure = actionErrorOf(await runAction(restoreGroupReferencesAction(episodeCode)), "");
      if (failure === null) toast.success(t(`${E}.restoreReferencesSuccess`, { count: groups.length }));
      else
        toast.error(t(`${E}.restoreReferencesFailed`, { error: failure || t(`${E}.restoreReferencesFailedFallback`) }));
    } catch (error) {
      toast.error(t(`${E}.restoreReferencesFailed`, { error: errorMessageOf(error) }));
    } finally {
      setRestoring(false);
    }
  };

  return (
    <div className="flex items-center gap-1">
      <select
        className="h-8 rounded-full border border-border bg-background px-2 text-xs text-foreground"
        aria-label={t(`${E}.storyboards`)}
        value={selectedGroupId ?? ""}
        data-testid="redraw-group-navigator"
        onChange={(event) => {
          const group = groups.find((candidate) => candidate.id === event.target.value);
          if (group) onChooseGroup(group);
        }}
      >
        <option value="">{episodeCode}</option>
        {groups.map((group) => (
          <option key={group.id} value={group.id}>
            {group.groupLabel}
          </option>
        ))}
      </select>
      <button
        type="button"
        className="flex h-8 items-center gap-1 rounded-full px-3 text-xs whitespace-nowrap hover:bg-accent disabled:opacity-40"
        disabled={groups.length === 0 || !runAction || restoring}
        data-testid="redraw-restore-references"
        onClick={() => setConfirming(true)}
      >
        {restoring ? (
          <>
            <Spinner className="size-3" /> {t(`${E}.restoringReferences`)}
          </>
        ) : (
          t(`${E}.restoreReferences`)
        )}
      </button>
      <ConfirmDialog
        isOpen={confirming}
        title={t(`${E}.restoreReferencesConfirmTitle`)}
        message={t(`${E}.restoreReferencesConfirmMessage`, { episode: episodeCode })}
        confirmText={t(`${E}.restoreReferencesConfirm`)}
        onCancel={() => setConfirming(false)}
        onConfirm={() => void restore()}
      />
    </div>
  );
}

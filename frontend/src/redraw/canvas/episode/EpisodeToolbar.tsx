// The episode canvas's own toolbar content, after the group navigator: the
// restore of the episode's reference plan, which asks before it overwrites
// manual wiring.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { EpisodeGroup } from "../../../canvas/episodeGroup";
import { ConfirmDialog } from "../../../shared/ui/ConfirmDialog";
import { Spinner } from "../../../shared/ui/Spinner";
import { actionErrorOf, restoreGroupReferencesAction } from "../model/canvasActions";
import type { RunRedrawAction } from "../useRedrawAction";
import { shownError } from "../../../shared/lib/nativeRefusals";

const E = "agent.desktop.skillCanvas.redrawEpisodeCanvas";

export function EpisodeToolbar({
  episodeCode,
  groups,
  runAction,
}: {
  episodeCode: string;
  groups: readonly EpisodeGroup[];
  runAction: RunRedrawAction | null;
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
      toast.error(t(`${E}.restoreReferencesFailed`, { error: shownError(error, t) }));
    } finally {
      setRestoring(false);
    }
  };

  return (
    <div className="flex items-center gap-1">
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

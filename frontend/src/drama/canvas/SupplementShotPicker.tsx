import { useState } from "react";
import { useTranslation } from "react-i18next";
import {
  isContiguousSelection,
  keptShotSelection,
  selectionSeconds,
  toggleShot,
} from "../../shared/canvas/pickupShots";
import type { EpisodeGroup, EpisodeShot } from "./episodeModel";

const K = "agent.desktop.skillCanvas.episodeCanvas";

export const shotSeconds = (seconds: number) => seconds.toFixed(1).replace(/\.0$/, "");

/**
 * The storyboard shots of a group as check boxes; the action hands a run of
 * neighbouring shots on for a pickup shot. Without a handler only the
 * selection is shown.
 */
export function SupplementShotPicker({
  group,
  onOpenSupplement,
}: {
  group: EpisodeGroup;
  onOpenSupplement?(group: EpisodeGroup, shots: EpisodeShot[]): void;
}) {
  const { t } = useTranslation();
  const order = group.shots.map((shot) => shot.id);
  const [chosen, setChosen] = useState<string[]>(order.slice(0, 1));
  const [notContiguous, setNotContiguous] = useState(false);
  const selected = keptShotSelection(order, chosen);
  if (group.shots.length === 0) {
    return <p className="mt-auto text-xs text-muted-foreground">{t(`${K}.noSupplementShots`)}</p>;
  }
  const shots = group.shots.filter((shot) => selected.includes(shot.id));
  const seconds = shotSeconds(selectionSeconds(shots.map((shot) => shot.durationSeconds)));
  return (
    <div
      className="nodrag nopan mt-auto flex flex-col gap-1.5"
      onClick={(event) => event.stopPropagation()}
      onKeyDown={(event) => event.stopPropagation()}
      data-testid="episode-shot-picker"
    >
      <div className="flex items-center justify-between gap-2 text-xs text-muted-foreground">
        <span className="truncate">{t(`${K}.selectSupplementShot`)}</span>
        <span className="shrink-0 tabular-nums" data-testid="episode-shot-selection">
          {t(`${K}.supplementSelectionSummary`, { count: selected.length, duration: seconds })}
        </span>
      </div>
      <ul className="grid grid-cols-2 gap-1 text-xs">
        {group.shots.map((shot) => (
          <li key={shot.id}>
            <label className="flex cursor-pointer items-center gap-1.5 truncate rounded bg-muted px-2 py-1">
              <input
                type="checkbox"
                checked={selected.includes(shot.id)}
                onChange={() => {
                  setChosen(toggleShot(order, selected, shot.id));
                  setNotContiguous(false);
                }}
              />
              <span className="truncate">{shot.label}</span>
              {shot.durationSeconds !== null ? (
                <span className="ml-auto shrink-0 text-muted-foreground">
                  {t(`${K}.supplementShotDuration`, { duration: shotSeconds(shot.durationSeconds) })}
                </span>
              ) : null}
            </label>
          </li>
        ))}
      </ul>
      {notContiguous ? (
        <p className="text-xs text-destructive" role="alert">
          {t(`${K}.supplementSelectionMustBeContiguous`)}
        </p>
      ) : null}
      {onOpenSupplement ? (
        <button
          type="button"
          className="h-7 rounded-md bg-primary px-3 text-xs font-medium text-primary-foreground disabled:opacity-50"
          disabled={selected.length === 0}
          onClick={() => {
            if (!isContiguousSelection(order, selected)) setNotContiguous(true);
            else onOpenSupplement(group, shots);
          }}
          data-testid="episode-supplement-action"
        >
          {t(`${K}.supplementAction`)}
        </button>
      ) : null}
    </div>
  );
}

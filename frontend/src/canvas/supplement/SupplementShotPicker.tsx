// The shot-range picker on a group node: check the shots a pickup shot
// replaces; they must be consecutive.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { EpisodeGroup, EpisodeShot } from "../episodeGroup";
import { isContiguous } from "./model";

const NS = "agent.desktop.skillCanvas.episodeCanvas";

export function SupplementShotPicker({
  group,
  onOpenSupplement,
}: {
  group: Pick<EpisodeGroup, "id" | "shots">;
  onOpenSupplement(shots: EpisodeShot[]): void;
}) {
  const { t } = useTranslation();
  // Null until the user toggles a shot of this group: then the first shot is selected.
  const [chosen, setChosen] = useState<{ groupId: string; labels: string[] } | null>(null);
  const [error, setError] = useState("");
  // The chosen shots that still exist; when none of a non-empty choice is left
  // (the group's shots changed), the first shot again. An emptied choice stays empty.
  const own = chosen?.groupId === group.id ? chosen.labels : null;
  const kept = own ? group.shots.filter((shot) => own.includes(shot.label)) : [];
  const selected = own && (kept.length > 0 || own.length === 0) ? kept : group.shots.slice(0, 1);
  const total = selected.reduce((sum, shot) => sum + Math.max(1, shot.durationSeconds ?? 0), 0);

  const toggle = (shot: EpisodeShot) => {
    setError("");
    const labels = selected.some((other) => other.label === shot.label)
      ? selected.filter((other) => other.label !== shot.label).map((other) => other.label)
      : group.shots.filter((other) => other === shot || selected.includes(other)).map((other) => other.label);
    setChosen({ groupId: group.id, labels });
  };

  if (group.shots.length === 0) {
    return <p className="agent-text-meta text-muted-foreground">{t(`${NS}.noSupplementShots`)}</p>;
  }
  return (
    <div className="nodrag flex flex-col gap-1.5" data-testid="supplement-shot-picker">
      <p className="agent-text-meta flex gap-2 text-muted-foreground">
        <span className="min-w-0 flex-1 truncate">{t(`${NS}.selectSupplementShot`)}</span>
        <span data-testid="supplement-selection-summary">
          {t(`${NS}.supplementSelectionSummary`, { count: selected.length, duration: Math.ceil(total) })}
        </span>
      </p>
      <div className="grid grid-cols-2 gap-1" role="group" aria-label={t(`${NS}.selectSupplementShot`)}>
        {group.shots.map((shot) => (
          <label key={shot.label} className="flex min-w-0 items-center gap-1.5 text-xs">
            <input type="checkbox" checked={selected.includes(shot)} onChange={() => toggle(shot)} />
            <span className="truncate">{shot.label}</span>
            {shot.durationSeconds ? (
              <span className="text-muted-foreground">
                {t(`${NS}.supplementShotDuration`, { duration: shot.durationSeconds })}
              </span>
            ) : null}
          </label>
        ))}
      </div>
      {error ? <p className="text-xs text-destructive">{error}</p> : null}
      <button
        type="button"
        className="self-start rounded-md border border-border px-2 py-1 text-xs hover:bg-accent disabled:opacity-50"
        disabled={selected.length === 0}
        data-testid="supplement-open"
        onClick={() => {
          if (!isContiguous(selected.map((shot) => shot.ordinal))) {
            setError(t(`${NS}.supplementSelectionMustBeContiguous`));
            return;
          }
          onOpenSupplement(selected);
        }}
      >
        {t(`${NS}.supplementAction`)}
      </button>
    </div>
  );
}

import { Waypoints } from "lucide-react";
import { useTranslation } from "react-i18next";
import { CanvasMedia, CanvasState } from "../../canvas/frame";
import { OverlayPanel } from "../../shared/ui/OverlayPanel";
import type { EpisodeGroup } from "./episodeModel";

const K = "agent.desktop.skillCanvas.episodeCanvas";

/** A group's video and prompt over the canvas, for a group the inspector has nothing to show of. */
export function GroupViewer({
  group,
  projectPath,
  onClose,
}: {
  group: EpisodeGroup;
  projectPath: string;
  onClose(): void;
}) {
  const { t } = useTranslation();
  return (
    <OverlayPanel
      title={t(`${K}.openGroup`, { group: group.groupLabel })}
      label={t(`${K}.viewerLabel`)}
      closeLabel={t(`${K}.closeViewer`)}
      testId="episode-group-viewer"
      onClose={onClose}
    >
      <div className="flex min-h-0 flex-col gap-3 overflow-y-auto p-3">
        <div className="aspect-video w-full overflow-hidden rounded-md bg-muted">
          {group.video ? (
            <CanvasMedia media={group.video} projectPath={projectPath} objectFit="contain" videoMode="player" />
          ) : (
            <div className="grid size-full place-items-center text-sm text-muted-foreground">
              {t(`${K}.noGroupVideo`)}
            </div>
          )}
        </div>
        <section className="flex flex-col gap-1 text-sm">
          <h4 className="font-medium">{t(`${K}.promptLabel`)}</h4>
          <p className="whitespace-pre-wrap text-muted-foreground">{group.prompt || t(`${K}.promptMissing`)}</p>
        </section>
      </div>
    </OverlayPanel>
  );
}

/** The frame's empty state, over an episode that has nothing to show yet. */
export function EmptyEpisode() {
  const { t } = useTranslation();
  return (
    <CanvasState
      testId="skill-canvas-empty-state"
      className="pointer-events-none absolute inset-0"
      icon={<Waypoints className="size-6" />}
      title={t("agent.desktop.skillCanvas.emptyTitle")}
      hint={t("agent.desktop.skillCanvas.emptyAssetDefinitionHint")}
    />
  );
}

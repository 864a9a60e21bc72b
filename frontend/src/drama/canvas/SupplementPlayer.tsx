import { useTranslation } from "react-i18next";
import { CanvasMedia } from "../../shared/canvas/frame";
import { OverlayPanel } from "./OverlayPanel";
import type { CanvasMediaRef } from "../../shared/canvas/media";

const K = "agent.desktop.skillCanvas.episodeCanvas";

/** A pickup-shot video played over the canvas. */
export function SupplementPlayer({
  title,
  media,
  projectPath,
  onClose,
}: {
  title: string;
  media: CanvasMediaRef;
  projectPath: string;
  onClose(): void;
}) {
  const { t } = useTranslation();
  return (
    <OverlayPanel
      title={title}
      label={t(`${K}.supplementVideoViewerLabel`)}
      closeLabel={t(`${K}.closeSupplementVideo`)}
      testId="episode-supplement-player"
      onClose={onClose}
    >
      <div className="aspect-video w-full overflow-hidden rounded-b-lg bg-black">
        <CanvasMedia media={media} projectPath={projectPath} objectFit="contain" videoMode="player" />
      </div>
    </OverlayPanel>
  );
}

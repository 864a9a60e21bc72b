import { useTranslation } from "react-i18next";
import { CanvasMedia } from "../frame";
import { OverlayPanel } from "../../shared/ui/OverlayPanel";
import { supplementSequenceText, type EpisodeSupplement } from "./cards";

const K = "agent.desktop.skillCanvas.episodeCanvas";

/** A finished pickup shot of a group, played over the episode canvas; nothing while it has no video. */
export function SupplementPlayer({
  groupLabel,
  supplement,
  projectPath,
  onClose,
}: {
  groupLabel: string;
  supplement: EpisodeSupplement;
  projectPath: string;
  onClose(): void;
}) {
  const { t } = useTranslation();
  if (!supplement.media) return null;
  return (
    <OverlayPanel
      title={t(`${K}.supplementVideoTitle`, {
        group: groupLabel,
        sequence: supplementSequenceText(supplement.sequence),
      })}
      label={t(`${K}.supplementVideoViewerLabel`)}
      closeLabel={t(`${K}.closeSupplementVideo`)}
      testId="episode-supplement-player"
      onClose={onClose}
    >
      <div className="aspect-video w-full overflow-hidden rounded-b-lg bg-black">
        <CanvasMedia media={supplement.media} projectPath={projectPath} objectFit="contain" videoMode="player" />
      </div>
    </OverlayPanel>
  );
}

// The parts an asset card of the drama and redraw episode canvases has in
// common: the mark of a file made after the prompts, and the control that
// takes the asset out of the selected group's references.
import { Link2Off } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Tooltip } from "../../shared/ui/Tooltip";

const K = "agent.desktop.skillCanvas.episodeCanvas";

/** Says that the asset's file is newer than the prompts that use it. */
export function NewerThanPromptBadge({ className, testId }: { className: string; testId?: string }) {
  const { t } = useTranslation();
  return (
    <Tooltip label={t(`${K}.postPromptAssetHint`)}>
      <span className={className} data-testid={testId}>
        {t(`${K}.postPromptAssetBadge`)}
      </span>
    </Tooltip>
  );
}

/** Disconnects the asset from the selected group; the press never reaches the card behind it. */
export function DisconnectAssetButton({ testId, onDisconnect }: { testId: string; onDisconnect(): void }) {
  const { t } = useTranslation();
  return (
    <Tooltip label={t(`${K}.disconnectAssetFromVideo`)}>
      <button
        type="button"
        className="canvas-node-control nodrag absolute origin-top-right top-1 right-1 grid size-6 place-items-center rounded-full bg-background/90 text-muted-foreground hover:text-destructive"
        aria-label={t(`${K}.disconnectAssetFromVideo`)}
        onClick={(event) => {
          event.stopPropagation();
          onDisconnect();
        }}
        data-testid={testId}
      >
        <Link2Off className="size-3.5" />
      </button>
    </Tooltip>
  );
}

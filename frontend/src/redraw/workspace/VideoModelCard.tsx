import type { TOptions } from "i18next";
import { useTranslation } from "react-i18next";
import type { RedrawVideoModelState } from "../projectConfig";
import type { TextName } from "../../shared/lib/textKeys";
import { redrawTextKey, type RedrawTextName } from "./controlParts";

const displayKeys: Record<string, TextName<"agent.desktop.redrawWorkspace.videoModels">> = {
  "sd2.0-720p": "seedance720p",
  sd2_mini_720p: "seedanceMini720p",
  "sd2.0-fast-720p": "seedanceFast720p",
  "sd2.0-1080p": "seedance1080p",
  "happy-horse-720p": "happyHorse720p",
  "happy-horse-1080p": "happyHorse1080p",
  "kling-3.0-omni-720p": "klingOmni720p",
};

/** The video model the agent settled with the user; changing it is the agent's job. */
export function VideoModelCard({
  model,
  onRequestAgentInstruction,
}: {
  model: RedrawVideoModelState | null;
  onRequestAgentInstruction(text: string): void;
}) {
  const { t } = useTranslation();
  const k = (key: RedrawTextName, options?: TOptions) => t(redrawTextKey(key), options);
  const id = model?.model ?? "";
  const name = id ? (displayKeys[id] ? k(`videoModels.${displayKeys[id]}`) : id) : k("videoModelUnset");
  const credits = model?.confirmed && Number.isFinite(model.unitCredits) ? model.unitCredits : null;
  return (
    <section className="flex items-center gap-2 rounded-lg border border-border p-3" data-testid="redraw-video-model">
      <div className="min-w-0 flex-1">
        <h3 className="font-medium">{k("videoModel")}</h3>
        <p className="agent-text-caption flex flex-wrap items-baseline gap-x-2">
          <span className="min-w-0 truncate">{name}</span>
          {id ? (
            <span className="agent-text-meta text-muted-foreground">
              {model?.confirmed ? k("videoModelConfirmed") : k("videoModelPendingConfirmation")}
            </span>
          ) : null}
        </p>
        {credits !== null ? (
          <p className="agent-text-meta text-muted-foreground">{k("videoModelEstimatedCredits", { credits })}</p>
        ) : null}
      </div>
      <button
        type="button"
        className="shrink-0 rounded-md border border-border px-2 py-1 hover:bg-accent"
        onClick={() => onRequestAgentInstruction(k("videoModelActionPrompt"))}
      >
        {id ? k("changeVideoModel") : k("selectVideoModel")}
      </button>
    </section>
  );
}

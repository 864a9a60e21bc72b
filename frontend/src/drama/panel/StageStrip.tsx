import { useTranslation } from "react-i18next";
import type { DramaStage } from "../model/stageStrip";
import { Tooltip } from "../../shared/ui/Tooltip";

/** The nine production stages with their progress; a click jumps to the stage's section. */
export function StageStrip({ stages, onJump }: { stages: DramaStage[]; onJump(stageId: string): void }) {
  const { t } = useTranslation();
  return (
    <nav
      aria-label={t("agent.desktop.dramaWorkspace.stageNavigation")}
      data-testid="drama-stage-strip"
      className="flex flex-wrap gap-1"
    >
      {stages.map((stage) => (
        <Tooltip key={stage.id} label={`${stage.label} ${stage.summary}`}>
          <button
            type="button"
            data-stage-id={stage.id}
            data-complete={stage.complete}
            aria-label={t("agent.desktop.dramaWorkspace.jumpToStage", { label: stage.label })}
            onClick={() => onJump(stage.id)}
            className="flex shrink-0 flex-col items-start rounded-md border border-border px-2 py-1 text-left hover:bg-accent"
          >
            <span className="flex items-center gap-1 text-xs">
              <span className={`size-1.5 rounded-full ${stage.complete ? "bg-green-500" : "bg-muted-foreground/40"}`} />
              {stage.label}
            </span>
            <span className="agent-text-meta text-muted-foreground">{stage.summary}</span>
          </button>
        </Tooltip>
      ))}
    </nav>
  );
}

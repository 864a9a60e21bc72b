import { CircleHelp, FileText } from "lucide-react";
import { useState } from "react";
import type { TOptions } from "i18next";
import { useTranslation } from "react-i18next";
import type { WorkspaceEntry } from "../../bridge/records";
import { StoryboardAttentionSummary } from "../../shared/ui/StoryboardAttentionSummary";
import { redrawTextKey, type RedrawTextName } from "./controlParts";
import type { RedrawFoundationGroups } from "./foundationFiles";
import { Tooltip } from "../../shared/ui/Tooltip";

interface Props {
  groups: RedrawFoundationGroups;
  assetProgress: { generated: number; total: number } | null;
  attention: { newAssetCount: number; newAssetEpisodeLabels: string[]; wardrobeEpisodes: string[] };
  onOpenFile(entry: WorkspaceEntry): void;
  onOpenTargetAssetsCanvas(): void;
  onRequestAgentInstruction(text: string): void;
}

const hasChinese = (text: string) => /[\u3400-\u9fff]/.test(text);
const withCount = (label: string, count: number) =>
  count > 0 ? (hasChinese(label) ? `${label}（${count}）` : `${label} (${count})`) : label;

/** What the analysis found and what the redraw works from, each file one click from its preview. */
export function FoundationFiles({
  groups,
  assetProgress,
  attention,
  onOpenFile,
  onOpenTargetAssetsCanvas,
  onRequestAgentInstruction,
}: Props) {
  const { t } = useTranslation();
  const k = (key: RedrawTextName, options?: TOptions) => t(redrawTextKey(key), options);
  const { sourceStoryboards, sourceAssets, targetAssets, targetStoryboards } = groups;
  if (!sourceStoryboards.length && !sourceAssets.length && !targetAssets.length && !targetStoryboards.length)
    return null;
  const files = (list: WorkspaceEntry[]) => (
    <ul className="flex flex-col">
      {list.map((entry) => (
        <li key={entry.path}>
          <Tooltip label={entry.path}>
            <button
              type="button"
              className="agent-text-caption flex w-full min-w-0 items-center gap-1.5 rounded px-1 py-0.5 text-left hover:bg-accent"
              onClick={() => onOpenFile(entry)}
            >
              <FileText className="size-3.5 shrink-0 text-muted-foreground" />
              <span className="truncate">{entry.name}</span>
            </button>
          </Tooltip>
        </li>
      ))}
    </ul>
  );
  const attentionButton = (key: "processNewAssets" | "processWardrobe", count: number) => (
    <span className="flex items-center gap-0.5">
      <button
        type="button"
        className={`rounded-md border px-2 py-1 ${count > 0 ? "border-amber-500/60 bg-amber-500/10" : "border-border"} hover:bg-accent`}
        onClick={() => onRequestAgentInstruction(k(`${key}Prompt`))}
      >
        {withCount(k(key), count)}
      </button>
      <HelpPopover label={k(`${key}HelpLabel`)} text={k(`${key}Help`)} />
    </span>
  );
  return (
    <section className="flex flex-col gap-3 rounded-lg border border-border p-3" data-testid="redraw-foundation-files">
      {sourceStoryboards.length || sourceAssets.length ? (
        <div className="flex flex-col gap-1">
          <h3 className="font-medium">{k("sourceAnalysisResults")}</h3>
          {sourceStoryboards.length ? (
            <>
              <h4 className="agent-text-meta text-muted-foreground">{k("sourceStoryboards")}</h4>
              {files(sourceStoryboards)}
            </>
          ) : null}
          {sourceAssets.length ? (
            <>
              <h4 className="agent-text-meta text-muted-foreground">{k("sourceAssets")}</h4>
              {files(sourceAssets)}
            </>
          ) : null}
        </div>
      ) : null}
      {targetAssets.length ? (
        <div className="flex flex-col gap-1">
          <div className="flex flex-wrap items-center gap-2">
            <h3 className="font-medium">{k("targetAssets")}</h3>
            <span className="agent-text-meta text-muted-foreground">
              {k("fileCount", { count: targetAssets.length })}
            </span>
            {assetProgress ? (
              <span
                className={`agent-text-meta ${assetProgress.generated < assetProgress.total ? "text-amber-600 dark:text-amber-400" : "text-muted-foreground"}`}
              >
                {k("assetGenerationProgress", assetProgress)}
              </span>
            ) : null}
            <button
              type="button"
              className="agent-text-meta ml-auto rounded-md border border-border px-2 py-0.5 hover:bg-accent"
              onClick={onOpenTargetAssetsCanvas}
            >
              {k("openTargetAssetsCanvas")}
            </button>
          </div>
          {files(targetAssets)}
        </div>
      ) : null}
      {targetStoryboards.length ? (
        <div className="flex flex-col gap-1">
          <h3 className="font-medium">{k("targetStoryboards")}</h3>
          <div className="agent-text-caption flex flex-wrap gap-2">
            {attentionButton("processNewAssets", attention.newAssetCount)}
            {attentionButton("processWardrobe", attention.wardrobeEpisodes.length)}
          </div>
          <StoryboardAttentionSummary
            newAssetCount={attention.newAssetCount}
            newAssetEpisodeLabels={attention.newAssetEpisodeLabels}
            wardrobeItems={attention.wardrobeEpisodes.map((episodeLabel) => ({ episodeLabel, reason: "" }))}
            wardrobeSummaryMode="episode-labels"
          />
          {files(targetStoryboards)}
        </div>
      ) : null}
    </section>
  );
}

function HelpPopover({ label, text }: { label: string; text: string }) {
  const [open, setOpen] = useState(false);
  return (
    <span className="relative">
      <button
        type="button"
        aria-label={label}
        aria-expanded={open}
        className="flex size-6 items-center justify-center rounded text-muted-foreground hover:bg-accent"
        onClick={() => setOpen((o) => !o)}
        onBlur={() => setOpen(false)}
      >
        <CircleHelp className="size-3.5" />
      </button>
      {open ? (
        <span
          role="tooltip"
          className="agent-text-meta absolute top-7 left-0 z-20 w-56 rounded-md border border-border bg-popover p-2 text-popover-foreground shadow"
        >
          {text}
        </span>
      ) : null}
    </span>
  );
}

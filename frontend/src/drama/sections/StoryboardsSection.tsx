import { useTranslation } from "react-i18next";
import { compareNatural } from "../../shared/lib/projectPath";
import { Collapsible, FileButton } from "./SectionFrame";
import type { SectionContext } from "./sectionContext";

const k = (name: string) => `agent.desktop.dramaWorkspace.${name}`;

/** Whole seconds as "m:ss" from a minute on (minutes form), else seconds form. */
function durationText(seconds: number, t: (key: string, v?: Record<string, unknown>) => string) {
  const whole = Math.round(seconds);
  if (whole < 60) return t(k("storyboardDurationSeconds"), { seconds: whole });
  return t(k("storyboardDurationMinutes"), {
    minutes: Math.floor(whole / 60),
    seconds: String(whole % 60).padStart(2, "0"),
  });
}

export interface StoryboardAttentionSummaryProps {
  newAssetCount: number;
  newAssetEpisodeLabels: string[];
  wardrobeItems: { episodeLabel: string; reason: string }[];
  wardrobeSummaryMode?: "detailed" | "episode-labels";
}

/** What the storyboards still need: new assets to define and costume changes to design. */
export function StoryboardAttentionSummary({
  newAssetCount,
  newAssetEpisodeLabels,
  wardrobeItems,
  wardrobeSummaryMode = "detailed",
}: StoryboardAttentionSummaryProps) {
  const { t } = useTranslation();
  const labels = [...new Set(newAssetEpisodeLabels)].sort(compareNatural);
  const shown = labels.slice(0, 3).join("、");
  const episodes = labels.length > 3 ? t(k("compactEpisodes"), { episodes: shown, count: labels.length }) : shown;
  const wardrobeParts = [...new Set(wardrobeItems.map((w) => w.episodeLabel))];
  const lines = [
    {
      pending: newAssetCount > 0,
      head: t(k("attentionNewAssets")),
      text:
        newAssetCount > 0
          ? t(k("newAssetIssue"), { assetCount: newAssetCount, partCount: labels.length, episodes })
          : t(k("nonePending")),
    },
    {
      pending: wardrobeItems.length > 0,
      head: t(k("attentionWardrobe")),
      text:
        wardrobeItems.length === 0
          ? t(k("nonePending"))
          : wardrobeSummaryMode === "episode-labels"
            ? t(k("wardrobeEpisodeIssue"), { partCount: wardrobeParts.length, episodes: wardrobeParts.join("、") })
            : t(k("wardrobeIssue"), {
                partCount: wardrobeParts.length,
                details: wardrobeItems
                  .map((w) =>
                    t(k("wardrobeDetail"), { episode: w.episodeLabel, reason: w.reason || t(k("reasonMissing")) }),
                  )
                  .join(t(k("detailSeparator"))),
              }),
    },
  ];
  return (
    <div
      className="flex flex-col gap-0.5 rounded-md bg-muted px-2 py-1.5 text-xs"
      data-testid="storyboard-attention-summary"
    >
      {lines.map((line) => (
        <p key={line.head} className={line.pending ? "font-medium text-foreground" : "text-muted-foreground"}>
          {line.head}
          {line.text}
        </p>
      ))}
    </div>
  );
}

export function StoryboardsSection({ ctx }: { ctx: SectionContext }) {
  const { t } = useTranslation();
  const { model, newAssets, pendingWardrobes } = ctx.panel;
  const files = model.storyboardFileSummaries;
  const total = files.reduce((sum, f) => sum + f.totalDurationSeconds, 0);
  return (
    <>
      <StoryboardAttentionSummary
        newAssetCount={newAssets.length}
        newAssetEpisodeLabels={newAssets.flatMap((a) => a.episodeLabels)}
        wardrobeItems={pendingWardrobes.map((w) => ({ episodeLabel: w.episodeLabel, reason: w.reason }))}
      />
      <Collapsible
        disabled={files.length === 0}
        summary={`${t(k("completedStoryboardsInlineLabel"))} ${files.length} · ${t(k("storyboardTotalDurationInlineLabel"))} ${durationText(total, t)}`}
      >
        {files.map((f) => (
          <FileButton
            key={f.entry.path}
            label={`${f.displayName} · ${durationText(f.totalDurationSeconds, t)}`}
            title={f.entry.path}
            onOpen={() => ctx.onOpenWorkspacePath(f.entry.path)}
          />
        ))}
      </Collapsible>
    </>
  );
}

// What a production's storyboards still need, shared by the drama and the
// redraw workspaces.
import { useTranslation } from "react-i18next";
import { compareNatural } from "../lib/projectPath";
import { textKeysIn } from "../lib/textKeys";

const k = textKeysIn("agent.desktop.storyboardAttention");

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
      head: t(k("newAssets")),
      text:
        newAssetCount > 0
          ? t(k("newAssetIssue"), { assetCount: newAssetCount, partCount: labels.length, episodes })
          : t(k("nonePending")),
    },
    {
      pending: wardrobeItems.length > 0,
      head: t(k("wardrobe")),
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

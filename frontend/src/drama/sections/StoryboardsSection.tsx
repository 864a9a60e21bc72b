import { useTranslation } from "react-i18next";
import type { Translate } from "../../shared/lib/textKeys";
import { StoryboardAttentionSummary } from "../../shared/ui/StoryboardAttentionSummary";
import { Collapsible, FileButton } from "./SectionFrame";
import type { SectionContext } from "./sectionContext";
import { dramaWorkspaceKey as k } from "../../locales";

/** Whole seconds as "m:ss" from a minute on (minutes form), else seconds form. */
function durationText(seconds: number, t: Translate) {
  const whole = Math.round(seconds);
  if (whole < 60) return t(k("storyboardDurationSeconds"), { seconds: whole });
  return t(k("storyboardDurationMinutes"), {
    minutes: Math.floor(whole / 60),
    seconds: String(whole % 60).padStart(2, "0"),
  });
}

export function StoryboardsSection({ ctx }: { ctx: SectionContext }) {
  const { t } = useTranslation();
  const { model, newAssets, pendingWardrobes } = ctx.panel;
  const files = model.storyboardFileSummaries;
  const total = files.reduce((sum, f) => sum + f.totalDurationSeconds, 0);
  const count = files.length === 0 ? t(k("storyboardFileNone")) : t(k("storyboardFileCount"), { count: files.length });
  return (
    <>
      <StoryboardAttentionSummary
        newAssetCount={newAssets.length}
        newAssetEpisodeLabels={newAssets.flatMap((a) => a.episodeLabels)}
        wardrobeItems={pendingWardrobes.map((w) => ({ episodeLabel: w.episodeLabel, reason: w.reason }))}
      />
      <Collapsible
        disabled={files.length === 0}
        toggleLabel={{ expand: t(k("expandStoryboards")), collapse: t(k("collapseStoryboards")) }}
        summary={`${t(k("completedStoryboardsInlineLabel"))} ${count} · ${t(k("storyboardTotalDurationInlineLabel"))} ${durationText(total, t)}`}
      >
        {files.map((f) => (
          <FileButton
            key={f.entry.path}
            label={`${f.displayName} · ${durationText(f.totalDurationSeconds, t)}`}
            title={f.entry.path}
            actionLabel={t(k("openStoryboardFile"), {
              name: f.displayName,
              duration: durationText(f.totalDurationSeconds, t),
            })}
            onOpen={() => ctx.onOpenWorkspacePath(f.entry.path)}
          />
        ))}
      </Collapsible>
    </>
  );
}

import { useTranslation } from "react-i18next";
import { fileNameOf } from "../../shared/lib/projectPath";
import { episodeKey, episodeNumberOf } from "../model/episodeNumber";
import { MediaTile } from "./MediaTile";
import { Collapsible, FileButton, WorkbenchActionBar } from "./SectionFrame";
import type { SectionContext } from "./sectionContext";
import { dramaWorkspaceKey as k } from "../../locales";

const callbacksOf = (ctx: SectionContext) => ({
  onGuideAgentAction: ctx.onGuideAgentAction,
  onRequestAgentInstruction: ctx.onRequestAgentInstruction,
});

export function SupplementSection({ ctx }: { ctx: SectionContext }) {
  const { t } = useTranslation();
  const episodes = ctx.panel.model.supplementEpisodes;
  return (
    <>
      <WorkbenchActionBar
        actions={ctx.actions.supplement ?? []}
        callbacks={callbacksOf(ctx)}
        inlineHint={episodes.length === 0 ? t(k("noSupplementEpisodes")) : undefined}
      />
      {episodes.map((episode) => (
        <Collapsible
          key={episode.key}
          toggleLabel={{
            expand: t(k("expandSupplementEpisode"), { episode: episode.label }),
            collapse: t(k("collapseSupplementEpisode"), { episode: episode.label }),
          }}
          summary={`${episode.label} · ${t(k("finishingSupplementCount"), { count: episode.supplements.length })}`}
        >
          {episode.supplements.length === 0 ? (
            <p className="agent-text-meta text-muted-foreground">{t(k("supplementEpisodeEmpty"))}</p>
          ) : (
            episode.supplements.map((s) => (
              <FileButton
                key={s.path}
                label={fileNameOf(s.path)}
                title={s.path}
                actionLabel={t(k("openSupplementVideo"), { name: fileNameOf(s.path) })}
                onOpen={() => ctx.onOpenWorkspacePath(s.path)}
              />
            ))
          )}
        </Collapsible>
      ))}
    </>
  );
}

/** Merged episodes or covers: the action, then a list of tiles. */
function ResultSection({
  ctx,
  actions,
  entries,
  emptyHint,
  summary,
  toggleLabel,
  openLabel,
  kind,
}: {
  ctx: SectionContext;
  actions: SectionContext["actions"][string];
  entries: { path: string }[];
  emptyHint: string;
  summary: string;
  toggleLabel: string | { expand: string; collapse: string };
  openLabel(label: string): string;
  kind: "video" | "image";
}) {
  const label = (path: string) => {
    const n = episodeNumberOf(path);
    return kind === "video" && n !== null ? episodeKey(n) : fileNameOf(path);
  };
  return (
    <>
      <WorkbenchActionBar
        actions={actions}
        callbacks={callbacksOf(ctx)}
        inlineHint={entries.length ? undefined : emptyHint}
      />
      <Collapsible disabled={entries.length === 0} summary={summary} toggleLabel={toggleLabel}>
        <div className="grid grid-cols-[repeat(auto-fill,minmax(7.5rem,1fr))] gap-1.5">
          {entries.map((e) => (
            <MediaTile
              key={e.path}
              projectPath={ctx.projectPath}
              path={e.path}
              kind={kind}
              label={label(e.path)}
              actionLabel={openLabel(label(e.path))}
              onOpen={() => ctx.onOpenWorkspacePath(e.path)}
            />
          ))}
        </div>
      </Collapsible>
    </>
  );
}

export function MergeSection({ ctx }: { ctx: SectionContext }) {
  const { t } = useTranslation();
  const merged = ctx.panel.model.mergedVideos;
  return (
    <ResultSection
      ctx={ctx}
      actions={ctx.actions.merge ?? []}
      entries={merged}
      emptyHint={t(k("noMergeOutputs"))}
      summary={t(k("mergedResultSummary"), { count: merged.length })}
      toggleLabel={t(k("toggleMergedVideoList"))}
      openLabel={(label) => t(k("openMergedVideo"), { label })}
      kind="video"
    />
  );
}

export function CoverSection({ ctx }: { ctx: SectionContext }) {
  const { t } = useTranslation();
  const covers = ctx.panel.model.covers.filter((c) => /\.(?:png|jpe?g|webp|gif)$/i.test(c.path));
  return (
    <ResultSection
      ctx={ctx}
      actions={ctx.actions.cover ?? []}
      entries={covers}
      emptyHint={t(k("noCoverOutputs"))}
      summary={t(k("coverResultSummary"), { count: covers.length })}
      toggleLabel={{ expand: t(k("expandCoverImageList")), collapse: t(k("collapseCoverImageList")) }}
      openLabel={(label) => t(k("openCoverImage"), { label })}
      kind="image"
    />
  );
}

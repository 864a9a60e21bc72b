import { Clapperboard, Waypoints } from "lucide-react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { fileNameOf } from "../../shared/lib/projectPath";
import { episodeKey, episodeNumberOf } from "../model/episodeNumber";
import type { VideoClipSummary } from "../model/workspaceModel";
import { useProgressiveCount } from "../../shared/useProgressiveCount";
import { EpisodeClipPlayer, type PlayerEpisode } from "./EpisodeClipPlayer";
import { MediaTile } from "./MediaTile";
import { Collapsible, FileButton } from "./SectionFrame";
import type { SectionContext } from "./sectionContext";
import { dramaWorkspaceKey as k } from "../../locales";
import { Tooltip } from "../../shared/ui/Tooltip";

interface EpisodeClips {
  key: string;
  part: number | null;
  label: string;
  clips: VideoClipSummary[];
}

/** Clips grouped by episode (or by their label without one), episodes in order. */
export function episodesOf(clips: readonly VideoClipSummary[]): EpisodeClips[] {
  const byKey = new Map<string, EpisodeClips>();
  for (const clip of clips) {
    const key = clip.part !== null ? `#${clip.part}` : clip.episodeLabel;
    const episode = byKey.get(key) ?? { key, part: clip.part, label: clip.episodeLabel, clips: [] };
    episode.clips.push(clip);
    byKey.set(key, episode);
  }
  return [...byKey.values()]
    .map((e) => ({ ...e, clips: [...e.clips].sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0)) }))
    .sort((a, b) => (a.part ?? Infinity) - (b.part ?? Infinity) || a.label.localeCompare(b.label));
}

/** The files of a list, one button per episode part (ascending), labelled with the part's code. */
function partFiles(paths: string[], labelOf: (episode: string) => string) {
  return paths
    .map((path) => ({ path, part: episodeNumberOf(path) }))
    .sort((a, b) => (a.part ?? Infinity) - (b.part ?? Infinity) || a.path.localeCompare(b.path))
    .map(({ path, part }) => ({ path, label: part !== null ? labelOf(episodeKey(part)) : fileNameOf(path) }));
}

export function VideoGroupsSection({ ctx }: { ctx: SectionContext }) {
  const { t } = useTranslation();
  const { model, documents } = ctx.panel;
  const episodes = useMemo(() => episodesOf(model.videoClipSummaries), [model.videoClipSummaries]);
  const [playing, setPlaying] = useState<PlayerEpisode | null>(null);
  const groupFiles = partFiles([...new Set(documents.videoGroups.map((g) => g.sourcePath))], (episode) =>
    t(k("videoGroupEpisodeLabel"), { episode }),
  );
  const groupParts = new Set(groupFiles.map((g) => g.label)).size;
  const promptFiles = partFiles(
    documents.videoPromptFiles.map((f) => f.sourcePath),
    (episode) => t(k("videoPromptEpisodeLabel"), { episode }),
  );
  return (
    <>
      <Collapsible
        disabled={groupFiles.length === 0}
        toggleLabel={t(k("toggleVideoGroupList"))}
        summary={t(k("videoGroupInlineSummary"), { count: groupParts })}
      >
        {groupFiles.map((f) => (
          <FileButton
            key={f.path}
            label={f.label}
            title={f.path}
            actionLabel={t(k("openVideoGroupEpisode"), { label: f.label })}
            onOpen={() => ctx.onOpenWorkspacePath(f.path)}
          />
        ))}
      </Collapsible>
      <Collapsible
        disabled={promptFiles.length === 0}
        toggleLabel={t(k("toggleVideoPromptList"))}
        summary={t(k("videoPromptInlineSummary"), { count: promptFiles.length })}
      >
        {promptFiles.map((f) => (
          <FileButton
            key={f.path}
            label={f.label}
            title={f.path}
            actionLabel={t(k("openVideoPromptEpisode"), { label: f.label })}
            onOpen={() => ctx.onOpenWorkspacePath(f.path)}
          />
        ))}
      </Collapsible>
      {episodes.map((episode) => (
        <Collapsible
          key={episode.key}
          testId="drama-episode-clips"
          toggleLabel={t(k("toggleVideoClipList"), { episode: episode.label })}
          summary={t(k("videoClipEpisodeSummary"), { episode: episode.label, count: episode.clips.length })}
          trailing={
            <>
              {episode.part !== null && ctx.onOpenCanvasEpisode ? (
                <Tooltip label={t(k("openVideoEpisodeCanvas"))}>
                  <button
                    type="button"
                    aria-label={t(k("openVideoEpisodeCanvas"))}
                    className="rounded p-1 text-primary hover:bg-accent"
                    onClick={() => ctx.onOpenCanvasEpisode?.({ episodeNumber: episode.part! })}
                  >
                    <Waypoints className="size-3.5" />
                  </button>
                </Tooltip>
              ) : null}
              <button
                type="button"
                data-testid="drama-play-episode"
                className="flex items-center gap-1 rounded px-1.5 py-0.5 text-xs text-primary hover:bg-accent"
                onClick={() => setPlaying({ label: episode.label, clips: episode.clips })}
              >
                <Clapperboard className="size-3.5" />
                {t(k("playVideoEpisodeFromStart"))}
              </button>
            </>
          }
        >
          <ClipGrid ctx={ctx} clips={episode.clips} />
        </Collapsible>
      ))}
      {playing ? (
        <EpisodeClipPlayer
          episode={playing}
          projectPath={ctx.projectPath}
          open
          onOpenChange={(open) => (open ? undefined : setPlaying(null))}
        />
      ) : null}
    </>
  );
}

/** An episode's clip tiles, mounted a few per frame. */
function ClipGrid({ ctx, clips }: { ctx: SectionContext; clips: VideoClipSummary[] }) {
  const { t } = useTranslation();
  const shown = useProgressiveCount(clips.length, 8);
  return (
    <div className="grid grid-cols-[repeat(auto-fill,minmax(7.5rem,1fr))] gap-1.5">
      {clips.slice(0, shown).map((clip) => (
        <div key={clip.path} className="relative min-w-0">
          <MediaTile
            projectPath={ctx.projectPath}
            path={clip.path}
            kind="video"
            label={`${clip.groupLabel} · ${clip.fileName}`}
            actionLabel={t(k("openVideoClip"), { episode: clip.episodeLabel, group: clip.groupLabel })}
            onOpen={() => ctx.onOpenWorkspacePath(clip.path)}
          />
          {clip.part !== null && clip.groupId && ctx.onOpenCanvasEpisode ? (
            <Tooltip label={t(k("openVideoClipCanvas"))}>
              <button
                type="button"
                aria-label={t(k("openVideoClipCanvas"))}
                className="absolute top-1.5 right-1.5 rounded bg-background/80 p-0.5 hover:bg-accent"
                onClick={() => ctx.onOpenCanvasEpisode?.({ episodeNumber: clip.part!, groupId: clip.groupId })}
              >
                <Waypoints className="size-3" />
              </button>
            </Tooltip>
          ) : null}
        </div>
      ))}
    </div>
  );
}

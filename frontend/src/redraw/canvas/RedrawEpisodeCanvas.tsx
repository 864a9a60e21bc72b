// The redraw episode canvas: the episode's reference assets, each group's
// storyboard, the groups with their shots and videos, and their pickup shots.
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { EpisodeGroup, EpisodeShot } from "../../canvas/episodeGroup";
import {
  CanvasStage,
  GroupNavigator,
  type CanvasStageApi,
  type NodeSize,
  type CanvasLayoutProps,
} from "../../canvas/frame";
import { isNewerThanPrompts } from "../../canvas/freshness";
import { AssetPromptInspector } from "../../canvas/inspector/AssetPromptInspector";
import { usePendingRegeneration } from "../../canvas/inspector/usePendingRegeneration";
import { ROOT_CONFIG_FILE } from "../../canvas/documentKeys";
import { parseJsonOrNull } from "../../canvas/tolerantJson";
import { readStored, writeStored } from "../../shared/lib/storage";
import { groupSupplementCards, type EpisodeSupplement } from "../../canvas/supplement/cards";
import {
  nextSupplementOutputPath,
  splitAtSequence,
  supplementContextVideos,
  supplementGroupCode,
  supplementReferencesOf,
} from "../../canvas/supplement/model";
import { useSupplementHost } from "../../canvas/supplement/SupplementHost";
import { SupplementPlayer } from "../../canvas/supplement/SupplementPlayer";
import { renderPathRule } from "../model/pathContract";
import { readRedrawVideoModel } from "../projectConfig";
import { buildEpisodeEdges, buildEpisodeNodes } from "./episode/episodeNodes";
import { EpisodeToolbar } from "./episode/EpisodeToolbar";
import { useEpisodeConnections, type EpisodeSelection } from "./episode/useEpisodeConnections";
import { useEpisodeInspector } from "./episode/useEpisodeInspector";
import { useRedrawEpisodeGroups, type RedrawEpisodeSource } from "./episode/useRedrawEpisodeGroups";
import { storyboardStateOf } from "./model/canvasActions";
import { groupVisibilityKey, readGroupVisibility } from "./model/episodeGroups";
import { placeGroups, placeReferences } from "./model/episodeLayout";
import { measuredHeights } from "./model/measured";
import {
  EpisodeGroupNode,
  EpisodeLabelNode,
  EpisodeNoteNode,
  EpisodePickupsNode,
  EpisodeReferenceNode,
  EpisodeStoryboardNode,
  FinalVideoCard,
} from "./RedrawEpisodeNodes";
import type { RunRedrawAction } from "./useRedrawAction";

const K = "agent.desktop.skillCanvas";
const E = `${K}.redrawEpisodeCanvas`;
const nodeTypes = {
  episodeLabel: EpisodeLabelNode,
  episodeNote: EpisodeNoteNode,
  episodeReference: EpisodeReferenceNode,
  episodeStoryboard: EpisodeStoryboardNode,
  episodeGroup: EpisodeGroupNode,
  episodePickups: EpisodePickupsNode,
};

/** How a canvas hands a text to the agent: sent at once, else put in the composer. */
export interface RedrawAgentHandoff {
  onSubmitAgentInstruction?(text: string): Promise<boolean>;
  onRequestAgentInstruction?(text: string): void;
}

export type RedrawEpisodeCanvasProps = RedrawEpisodeSource & {
  projectPath: string;
  scope: string;
  runAction: RunRedrawAction | null;
  onFilesChanged(): void;
} & RedrawAgentHandoff &
  CanvasLayoutProps;

export function RedrawEpisodeCanvas(props: RedrawEpisodeCanvasProps) {
  const { t } = useTranslation();
  const { projectId, projectPath, entries, contract, episodeNumber, episodeCode, runAction } = props;
  const host = useSupplementHost();
  const { model, groups, texts, loading, promptPath } = useRedrawEpisodeGroups(props);
  const references = model.availableReferences;
  const config = texts.get(ROOT_CONFIG_FILE);
  const confirmedModel = useMemo(() => {
    const video = readRedrawVideoModel(config ?? null);
    return video?.confirmed ? video.model : null;
  }, [config]);
  // The configuration is read again when it changes on disk (the agent confirms
  // models there); an open pickup-shot dialog is told the model it names now,
  // once read, so a canvas still loading never takes the model away.
  useEffect(() => {
    if (!loading) host?.followConfirmedModel(confirmedModel);
  }, [host, confirmedModel, loading]);

  const visibilityKey = groupVisibilityKey(props.scope, episodeNumber);
  const [storedVisibility, setStoredVisibility] = useState(() => readStored(visibilityKey));
  const visibleIds = readGroupVisibility(
    storedVisibility,
    groups.map((group) => group.id),
  );
  const shown = groups.filter((group) => visibleIds.includes(group.id));
  const [selection, setSelection] = useState<EpisodeSelection>(null);
  const selectedId = selection?.groupId ?? null;
  const select = (group: EpisodeGroup, storyboard = false) => setSelection({ groupId: group.id, storyboard });
  const [panMode, setPanMode] = useState(true);
  const [navigatorOpen, setNavigatorOpen] = useState(false);
  const [playing, setPlaying] = useState<{ groupLabel: string; supplement: EpisodeSupplement } | null>(null);
  const api = useRef<CanvasStageApi>(null);
  const regeneration = usePendingRegeneration(entries);
  const finalVideo = model.finalVideo;
  const inspector = useEpisodeInspector({ episodeCode, groups, references, finalVideo, promptPath, entries });
  const connections = useEpisodeConnections({
    projectId,
    episodeCode,
    groups,
    references,
    promptFile: promptPath ? texts.get(promptPath) : undefined,
    runAction,
    selection,
    select: setSelection,
    onFilesChanged: props.onFilesChanged,
  });

  const [sizes, setSizes] = useState<Readonly<Record<string, NodeSize>>>({});
  const measured = measuredHeights(sizes);
  const placements = placeGroups(
    shown.map((group) => ({ id: group.id, shotCount: group.shots.length })),
    measured,
  );

  const openSupplement = (group: EpisodeGroup, shots: EpisodeShot[]) => {
    if (!host) return;
    select(group);
    const contextVideos = supplementContextVideos(groups, group, (which, label) =>
      t(`${K}.episodeCanvas.supplementContext.${which}`, { group: label }),
    );
    const pattern = renderPathRule(contract, "supplementOutputPattern", {
      EPXX: episodeCode,
      GROUPXX: supplementGroupCode(group),
    });
    const { prefix, suffix } = splitAtSequence(pattern);
    const used = [...entries.map((entry) => entry.path), ...host.supplementTasks.map((task) => task.outputPath)];
    host.openSupplement({
      workflow: "redraw",
      projectConfig: config ? parseJsonOrNull(config.content) : null,
      confirmedModel,
      projectAssets: references,
      draft: {
        group,
        shots,
        contextVideos,
        references: supplementReferencesOf(group, contextVideos),
        outputPath: nextSupplementOutputPath(prefix, suffix, used),
      },
    });
  };

  // A group without a storyboard asks the agent to make one; it confirms price and task before paying.
  const requestStoryboard = (group: EpisodeGroup) => {
    const board = group.storyboard;
    select(group, true);
    if (!board || board.media || storyboardStateOf(board.status) === "generating") return;
    const text = t(`${E}.generateStoryboardInstruction`, { episode: episodeCode, group: board.group });
    if (props.onSubmitAgentInstruction) void props.onSubmitAgentInstruction(text);
    else props.onRequestAgentInstruction?.(text);
  };

  // Assets changed after the prompt of the selected group (else of any shown group) are set apart.
  const selectedGroup = shown.find((group) => group.id === selectedId);
  const promptFileTime = entries.find((entry) => entry.path === promptPath)?.modifiedAt;
  const newer = references.map((asset) =>
    isNewerThanPrompts(asset.media?.modifiedAt, selectedGroup ? [selectedGroup] : shown, promptFileTime),
  );
  const referencePlaces = placeReferences(references.length, newer);
  const nodeInput = {
    t,
    episodeCode,
    projectPath,
    references,
    referencePlaces,
    newer,
    groups,
    shown,
    placeOf: new Map(placements.map((placement) => [placement.id, placement])),
    waiting: loading && groups.length === 0,
    selectedGroupId: selectedId,
    connected: connections.connectedReferences,
    storyboardSelected: connections.onSelectedStoryboard,
    pickupsOf: (group: EpisodeGroup) => groupSupplementCards(group, host?.supplementTasks ?? []),
    on: {
      openReference: (asset: (typeof references)[number]) => inspector.open({ kind: "reference", id: asset.id }),
      disconnect: connections.disconnect,
      selectGroup: (group: EpisodeGroup) => select(group),
      openVideo: (group: EpisodeGroup) => {
        select(group);
        if (group.video || group.prompt) inspector.open({ kind: "video", id: group.id });
      },
      openSourceVideo: (group: EpisodeGroup) => {
        select(group);
        inspector.open({ kind: "source", id: group.id });
      },
      openSupplement,
      openStoryboard: (group: EpisodeGroup) => {
        if (!group.storyboard?.media) return requestStoryboard(group);
        select(group, true);
        inspector.open({ kind: "storyboard", id: group.id });
      },
      toggleVideo: connections.toggleVideo,
      generateStoryboard: requestStoryboard,
      playPickup: (group: EpisodeGroup, supplement: EpisodeSupplement) =>
        setPlaying({ groupLabel: group.groupLabel, supplement }),
    },
  };
  const nodes = buildEpisodeNodes(nodeInput);
  const edges = buildEpisodeEdges(nodeInput, nodes);

  const first = placements[0];
  const empty = groups.length === 0 && !finalVideo && !loading;
  const startBounds = empty
    ? null
    : first
      ? shown[0].storyboard
        ? first.storyboard
        : first.group
      : references.length > 0
        ? { ...referencePlaces[0], width: 192, height: 178 }
        : { x: 0, y: 0, width: 1996, height: 980 };

  // Showing a group selects it and brings it into view; hiding the selected one lets go of it.
  const setGroupVisible = (ids: string[]) => {
    const next = JSON.stringify({ visible: ids });
    writeStored(visibilityKey, next);
    setStoredVisibility(next);
    const shownId = ids.find((id) => !visibleIds.includes(id));
    const group = shownId ? groups.find((candidate) => candidate.id === shownId) : undefined;
    if (!group) {
      if (selectedId && !ids.includes(selectedId)) setSelection(null);
      return;
    }
    select(group);
    const place = placeGroups(
      groups.filter((candidate) => ids.includes(candidate.id)).map((g) => ({ id: g.id, shotCount: g.shots.length })),
      measured,
    ).find((placement) => placement.id === group.id);
    if (place) api.current?.centre(place.group, { duration: 360 });
  };

  return (
    <CanvasStage
      nodes={nodes}
      edges={edges}
      nodeTypes={nodeTypes}
      startBounds={startBounds}
      viewportKey={`mirevak.skillCanvas.redrawEpisodeViewport.v1:${props.scope}:${episodeNumber}`}
      panMode={panMode}
      onPanModeChange={setPanMode}
      connectable
      onConnect={connections.connect}
      onPaneClick={() => setSelection(null)}
      onMeasured={setSizes}
      onResetLayout={() => setNavigatorOpen(false)}
      layoutExpanded={props.layoutExpanded}
      onLayoutExpandedChange={props.onLayoutExpandedChange}
      apiRef={api}
      testId="redraw-episode-canvas"
      toolbarLeading={
        <>
          <GroupNavigator
            groups={groups}
            referenceCount={(group) => group.references.length}
            visible={visibleIds}
            onChange={setGroupVisible}
            open={navigatorOpen}
            onOpenChange={setNavigatorOpen}
            activeId={selectedId}
          />
          <EpisodeToolbar episodeCode={episodeCode} groups={groups} runAction={runAction} />
        </>
      }
    >
      {finalVideo ? (
        <FinalVideoCard
          media={finalVideo}
          projectPath={projectPath}
          onOpen={() => inspector.open({ kind: "final", id: "final" })}
        />
      ) : null}
      {empty ? (
        <p
          className="pointer-events-none absolute inset-x-0 top-1/3 text-center text-sm text-muted-foreground"
          data-testid="redraw-episode-empty"
        >
          {t(`${E}.emptyTitle`)}
        </p>
      ) : null}
      {playing ? (
        <SupplementPlayer
          groupLabel={playing.groupLabel}
          supplement={playing.supplement}
          projectPath={projectPath}
          onClose={() => setPlaying(null)}
        />
      ) : null}
      {inspector.selection ? (
        <AssetPromptInspector
          selection={inspector.selection}
          candidates={inspector.candidates}
          entries={entries}
          projectId={projectId}
          projectPath={projectPath}
          regeneration={regeneration}
          onSubmitAgentInstruction={props.onSubmitAgentInstruction}
          onRunRedrawCanvasAction={runAction ?? undefined}
          onClose={inspector.close}
        />
      ) : null}
    </CanvasStage>
  );
}

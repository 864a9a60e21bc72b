// The redraw episode canvas: the episode's reference assets, each group's
// storyboard, the groups with their shots and videos, and their pickup shots.
import type { Connection, Edge, Node } from "@xyflow/react";
import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, frontendLogger, type WorkspaceEntry } from "../../bridge";
import type { EpisodeGroup, EpisodeShot } from "../../shared/canvas/episodeGroup";
import { CanvasStage, type CanvasStageApi, type NodeSize } from "../../shared/canvas/frame";
import { isNewerThanPrompts } from "../../shared/canvas/freshness";
import { AssetPromptInspector } from "../../shared/canvas/inspector/AssetPromptInspector";
import { usePendingRegeneration } from "../../shared/canvas/inspector/usePendingRegeneration";
import { rewriteGroupReferences } from "../../shared/canvas/groupReferences";
import { parseJsonOrNull } from "../../shared/canvas/tolerantJson";
import { guardedWrite, projectFiles } from "../../shared/lib/guardedWrite";
import { readStored, writeStored } from "../../shared/lib/storage";
import {
  nextSupplementOutputPath,
  splitAtSequence,
  supplementContextVideos,
  supplementGroupCode,
  supplementReferencesOf,
} from "../../shared/supplement/model";
import { groupSupplementCards, type EpisodeSupplement } from "../../shared/supplement/cards";
import { SupplementPlayer } from "../../shared/supplement/SupplementPlayer";
import { useSupplementHost } from "../../shared/supplement/SupplementHost";
import { ConfirmDialog } from "../../shared/ui/ConfirmDialog";
import { renderPathRule, type RedrawPathContract } from "../model/pathContract";
import { readRedrawVideoModel } from "../projectConfig";
import type { RedrawAssetModel } from "./model/assetModel";
import {
  actionErrorOf,
  restoreGroupReferencesAction,
  storyboardReferencesAction,
  storyboardStateOf,
  storyboardVideoReferenceAction,
} from "./model/canvasActions";
import {
  buildRedrawEpisodeGroups,
  groupVisibilityKey,
  mergeRedrawEpisodePlans,
  readGroupVisibility,
  redrawFinalPromptFilesOf,
  redrawGroupPlanFileOf,
  redrawPromptFileOf,
} from "./model/episodeGroups";
import { groupHeight, groupNodeId, placeGroups, placeReferences } from "./model/episodeLayout";
import { measuredHeights } from "./model/measured";
import {
  redrawGroupVideoSelection,
  redrawPromptCandidates,
  redrawReferenceSelection,
  redrawStoryboardSelection,
  redrawVideoOnlySelection,
} from "./model/inspectorSelections";
import type { RedrawReferenceIndex } from "./model/referenceIndex";
import { buildRedrawEpisodeModel } from "./model/segments";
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
import { useFileTexts } from "./useRedrawProjectFiles";

const K = "agent.desktop.skillCanvas";
const E = `${K}.redrawEpisodeCanvas`;
const STORYBOARDS_FILE = ".mirevak/redraw/group_storyboards.json";
const STATE_FILE = ".mirevak/redraw/state.json";
const CONFIG_FILE = "project_config.json";
const NO_CANDIDATES: string[] = [];
const nodeTypes = {
  episodeLabel: EpisodeLabelNode,
  episodeNote: EpisodeNoteNode,
  episodeReference: EpisodeReferenceNode,
  episodeStoryboard: EpisodeStoryboardNode,
  episodeGroup: EpisodeGroupNode,
  episodePickups: EpisodePickupsNode,
};

/** The canvas item the inspector is open on. */
type InspectedKey = { kind: "storyboard" | "video" | "source" | "reference" | "final"; id: string };

/** How a canvas hands a text to the agent: sent at once, else put in the composer. */
export interface RedrawAgentHandoff {
  onSubmitAgentInstruction?(text: string): Promise<boolean>;
  onRequestAgentInstruction?(text: string): void;
}

export type RedrawEpisodeCanvasProps = {
  projectId: string;
  projectPath: string;
  scope: string;
  episodeNumber: number;
  episodeCode: string;
  entries: readonly WorkspaceEntry[];
  contract: RedrawPathContract;
  assetModel: RedrawAssetModel;
  referenceIndex: RedrawReferenceIndex;
  runAction: RunRedrawAction | null;
  onFilesChanged(): void;
} & RedrawAgentHandoff;

export function RedrawEpisodeCanvas(props: RedrawEpisodeCanvasProps) {
  const { t } = useTranslation();
  const { projectId, projectPath, entries, contract, episodeNumber, episodeCode, runAction } = props;
  const host = useSupplementHost();
  const promptPath = redrawPromptFileOf(entries, episodeNumber, contract);
  const planPath = redrawGroupPlanFileOf(entries, episodeNumber, contract);
  const finalPromptPaths = useMemo(() => redrawFinalPromptFilesOf(entries, episodeNumber), [entries, episodeNumber]);
  const paths = useMemo(
    () =>
      [
        promptPath,
        planPath !== promptPath ? planPath : null,
        STORYBOARDS_FILE,
        STATE_FILE,
        CONFIG_FILE,
        ...finalPromptPaths,
      ].filter((path): path is string => Boolean(path)),
    [promptPath, planPath, finalPromptPaths],
  );
  const { texts, loading } = useFileTexts(projectId, paths, entries);
  const text = (path: string | null) => (path ? (texts.get(path)?.content ?? null) : null);

  const groups = useMemo(() => {
    const model = buildRedrawEpisodeModel({
      assetModel: props.assetModel,
      entries,
      episodeCode,
      episodeNumber,
      pathContract: contract,
      referenceIndex: props.referenceIndex,
    });
    const segments = mergeRedrawEpisodePlans({
      model,
      groupPlanContent: text(planPath),
      promptDraftContent: text(promptPath),
      finalPromptContents: finalPromptPaths.flatMap((path) => (texts.has(path) ? [texts.get(path)!] : [])),
    });
    return {
      model,
      list: buildRedrawEpisodeGroups({
        segments,
        episodeCode,
        entries,
        groupStoryboardsContent: text(STORYBOARDS_FILE),
        redrawTaskStateContent: text(STATE_FILE),
        pathContract: contract,
      }),
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `text` reads `texts`
  }, [
    props.assetModel,
    props.referenceIndex,
    entries,
    episodeCode,
    episodeNumber,
    contract,
    texts,
    planPath,
    promptPath,
    finalPromptPaths,
  ]);

  const visibilityKey = groupVisibilityKey(props.scope, episodeNumber);
  const [storedVisibility, setStoredVisibility] = useState(() => readStored(visibilityKey));
  const ids = groups.list.map((group) => group.id);
  const visibleIds = readGroupVisibility(storedVisibility, ids);
  const shown = groups.list.filter((group) => visibleIds.includes(group.id));
  const [selected, setSelected] = useState<string | null>(null);
  const [panMode, setPanMode] = useState(true);
  const [restoring, setRestoring] = useState(false);
  const [confirmRestore, setConfirmRestore] = useState(false);
  const [playing, setPlaying] = useState<{ groupLabel: string; supplement: EpisodeSupplement } | null>(null);
  const api = useRef<CanvasStageApi>(null);
  const regeneration = usePendingRegeneration(entries);
  // What the inspector is open on, looked up again as the files change, so a
  // switched video use or a saved prompt shows in it.
  const [inspectedKey, setInspectedKey] = useState<InspectedKey | null>(null);
  const finalVideo = groups.model.finalVideo;
  const inspected = useMemo(() => {
    if (!inspectedKey) return null;
    if (inspectedKey.kind === "final")
      return finalVideo ? redrawVideoOnlySelection("final", episodeCode, finalVideo, t(`${E}.finalVideo`)) : null;
    if (inspectedKey.kind === "reference") {
      const asset = groups.model.availableReferences.find((reference) => reference.id === inspectedKey.id);
      return asset ? redrawReferenceSelection(asset) : null;
    }
    const group = groups.list.find((candidate) => candidate.id === inspectedKey.id);
    if (!group) return null;
    if (inspectedKey.kind === "storyboard") return redrawStoryboardSelection(group, t(`${E}.storyboardImage`));
    if (inspectedKey.kind === "video") return redrawGroupVideoSelection(group, t(`${K}.episodeCanvas.groupVideo`));
    return group.sourceVideo
      ? redrawVideoOnlySelection(`source:${group.id}`, group.groupLabel, group.sourceVideo, t(`${E}.sourceVideo`))
      : null;
  }, [inspectedKey, groups, finalVideo, episodeCode, t]);
  const listing = useMemo(() => entries.map((entry) => entry.path), [entries]);
  const candidates = useMemo(() => {
    if (!inspected || inspectedKey?.kind === "storyboard") return NO_CANDIDATES;
    if (inspectedKey?.kind === "video") return promptPath ? [promptPath] : NO_CANDIDATES;
    return inspected.promptEnabled ? redrawPromptCandidates(inspected, listing) : NO_CANDIDATES;
  }, [inspected, inspectedKey, promptPath, listing]);

  const references = groups.model.availableReferences;
  const [sizes, setSizes] = useState<Readonly<Record<string, NodeSize>>>({});
  const measured = measuredHeights(sizes);
  const placements = placeGroups(
    shown.map((group) => ({ id: group.id, shotCount: group.shots.length })),
    measured,
  );
  const placeOf = new Map(placements.map((placement) => [placement.id, placement]));

  const changeStoryboardReferences = async (group: EpisodeGroup, next: EpisodeGroup["references"]) => {
    if (!runAction || !group.storyboard) return;
    try {
      const result = await runAction(storyboardReferencesAction(episodeCode, group.storyboard.group, next));
      if (actionErrorOf(result, "failed")) throw new Error(actionErrorOf(result, "failed")!);
    } catch (error) {
      void frontendLogger.error("[SkillCanvasPage] Failed to update group storyboard connection", {
        error: errorMessageOf(error),
      });
    }
  };

  const connectToGroup = async (group: EpisodeGroup, assetId: string, operation: "add" | "remove") => {
    const asset = references.find((reference) => reference.id === assetId);
    const file = promptPath ? texts.get(promptPath) : undefined;
    if (!asset || !file || !promptPath) return;
    try {
      const rewrite = rewriteGroupReferences({
        asset,
        content: file.content,
        group: { ...group, groupKey: supplementGroupCode(group) },
        groups: groups.list,
        operation,
      });
      if (!rewrite.changed) return;
      const written = await guardedWrite(projectFiles(projectId), file, rewrite.content);
      if (written.kind === "changed") toast.error(t(`${K}.episodeCanvas.fileChanged`));
      setSelected(group.id);
      props.onFilesChanged();
    } catch (error) {
      void frontendLogger.error("[SkillCanvasPage] Failed to update redraw group connection", {
        error: errorMessageOf(error),
      });
    }
  };

  const onConnect = (connection: Connection) => {
    const [kind, groupId] = [connection.target.split("|")[0], connection.target.split("|").slice(1).join("|")];
    const group = groups.list.find((candidate) => candidate.id === groupId);
    const assetId = connection.source.replace(/^reference\|/, "");
    const asset = references.find((reference) => reference.id === assetId);
    if (!group || !asset) return;
    if (kind === "storyboard" && group.storyboard) {
      setSelected(group.id);
      void changeStoryboardReferences(group, [...group.storyboard.references, asset]);
    } else if (kind === "group") {
      void connectToGroup(group, assetId, "add");
    }
  };

  const openSupplement = (group: EpisodeGroup, shots: EpisodeShot[]) => {
    if (!host) return;
    setSelected(group.id);
    const contextVideos = supplementContextVideos(groups.list, group, (which, label) =>
      t(`${K}.episodeCanvas.supplementContext.${which}`, { group: label }),
    );
    const pattern = renderPathRule(contract, "supplementOutputPattern", {
      EPXX: episodeCode,
      GROUPXX: supplementGroupCode(group),
    });
    const { prefix, suffix } = splitAtSequence(pattern);
    const used = [...entries.map((entry) => entry.path), ...host.supplementTasks.map((task) => task.outputPath)];
    const config = texts.get(CONFIG_FILE);
    const video = readRedrawVideoModel(config ?? null);
    host.openSupplement({
      workflow: "redraw",
      projectConfig: config ? parseJsonOrNull(config.content) : null,
      confirmedModel: video?.confirmed ? video.model : null,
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

  const toggleVideo = async (group: EpisodeGroup) => {
    if (!runAction || !group.storyboard) return;
    try {
      const result = await runAction(
        storyboardVideoReferenceAction(episodeCode, group.storyboard.group, !group.storyboard.usedForVideo),
      );
      if (actionErrorOf(result, "failed")) throw new Error(actionErrorOf(result, "failed")!);
    } catch (error) {
      void frontendLogger.error("[SkillCanvasPage] Failed to update storyboard video reference", {
        error: errorMessageOf(error),
      });
    }
  };

  // A group without a storyboard asks the agent to make one; it confirms price and task before paying.
  const requestStoryboard = (group: EpisodeGroup) => {
    const board = group.storyboard;
    setSelected(group.id);
    if (!board || board.media || storyboardStateOf(board.status) === "generating") return;
    const text = t(`${E}.generateStoryboardInstruction`, { episode: episodeCode, group: board.group });
    if (props.onSubmitAgentInstruction) void props.onSubmitAgentInstruction(text);
    else props.onRequestAgentInstruction?.(text);
  };

  const restore = async () => {
    setConfirmRestore(false);
    if (!runAction) return void toast.error(t(`${E}.restoreReferencesUnavailable`));
    setRestoring(true);
    try {
      const result = await runAction(restoreGroupReferencesAction(episodeCode));
      const failure = actionErrorOf(result, "");
      if (failure === null) toast.success(t(`${E}.restoreReferencesSuccess`, { count: groups.list.length }));
      else
        toast.error(t(`${E}.restoreReferencesFailed`, { error: failure || t(`${E}.restoreReferencesFailedFallback`) }));
    } catch (error) {
      toast.error(t(`${E}.restoreReferencesFailed`, { error: errorMessageOf(error) }));
    } finally {
      setRestoring(false);
    }
  };

  // Assets changed after the prompt of the selected group (else of any shown group) are set apart.
  const selectedGroup = shown.find((group) => group.id === selected);
  const promptFileTime = entries.find((entry) => entry.path === promptPath)?.modifiedAt;
  const newer = references.map((asset) =>
    isNewerThanPrompts(asset.media?.modifiedAt, selectedGroup ? [selectedGroup] : shown, promptFileTime),
  );
  const newerCount = newer.filter(Boolean).length;
  const referencePlaces = placeReferences(references.length, newer);
  const waiting = loading && groups.list.length === 0;
  const note = (id: string, x: number, text: string): Node => ({
    id,
    type: "episodeNote",
    position: { x, y: 72 },
    draggable: false,
    data: { text },
  });
  const regionLabel = (id: string, x: number, width: number, title: string, count: number): Node => ({
    id,
    type: "episodeLabel",
    position: { x, y: 42 },
    draggable: false,
    data: { title, count, width, region: true },
  });
  const nodes: Node[] = [
    {
      id: "label|references",
      type: "episodeLabel",
      position: { x: 0, y: 0 },
      draggable: false,
      data: { title: t(`${K}.episodeCanvas.referencedAssets`), count: references.length, width: 576 },
    },
    ...(newerCount > 0
      ? [
          regionLabel(
            "label|current",
            0,
            840,
            t(`${K}.episodeCanvas.promptCurrentAssets`),
            references.length - newerCount,
          ),
          regionLabel("label|newer", 888, 408, t(`${K}.episodeCanvas.postPromptAssets`), newerCount),
        ]
      : []),
    ...(references.length === 0
      ? [note("note|references", 0, t(`${K}.episodeCanvas.${waiting ? "loading" : "noReferencedAssets"}`))]
      : []),
    ...(shown.length === 0
      ? [note("note|groups", 1934, waiting ? t(`${K}.episodeCanvas.loading`) : t(`${E}.noSegments`))]
      : []),
    {
      id: "label|storyboards",
      type: "episodeLabel",
      position: { x: 1486, y: 0 },
      draggable: false,
      data: { title: t(`${E}.storyboards`), count: groups.list.length, width: 320 },
    },
    {
      id: "label|groups",
      type: "episodeLabel",
      position: { x: 1934, y: 0 },
      draggable: false,
      data: { title: episodeCode, count: groups.list.length, width: 576 },
    },
    ...references.map((asset, i) => ({
      id: `reference|${asset.id}`,
      type: "episodeReference",
      position: referencePlaces[i],
      data: {
        asset,
        projectPath,
        newer: newer[i],
        onOpen: () => setInspectedKey({ kind: "reference", id: asset.id }),
      },
    })),
    ...shown.flatMap((group) => {
      const place = placeOf.get(group.id)!;
      const list: Node[] = [
        {
          id: groupNodeId(group.id),
          type: "episodeGroup",
          position: { x: place.group.x, y: place.group.y },
          data: {
            group,
            projectPath,
            selected: selected === group.id,
            minHeight: groupHeight(group.shots.length),
            onSelect: () => setSelected(group.id),
            onOpenVideo: () => {
              setSelected(group.id);
              if (group.video || group.prompt) setInspectedKey({ kind: "video", id: group.id });
            },
            onOpenSourceVideo: () => {
              setSelected(group.id);
              setInspectedKey({ kind: "source", id: group.id });
            },
            onOpenSupplement: (shots: EpisodeShot[]) => openSupplement(group, shots),
          },
        },
      ];
      if (selected === group.id && group.references.length > 0) {
        list.push({
          id: `summary|${group.id}`,
          type: "episodeNote",
          // Above the group: the storyboard column leaves no room on its left.
          position: { x: place.group.x, y: place.group.y - 33 },
          draggable: false,
          selectable: false,
          data: { text: `${t(`${K}.episodeCanvas.referencedAssets`)} ${group.references.length}`, pill: true },
        });
      }
      if (group.storyboard) {
        list.push({
          id: `storyboard|${group.id}`,
          type: "episodeStoryboard",
          position: { x: place.storyboard.x, y: place.storyboard.y },
          data: {
            group,
            projectPath,
            selected: selected === group.id,
            onOpen: () => {
              if (!group.storyboard?.media) return requestStoryboard(group);
              setSelected(group.id);
              setInspectedKey({ kind: "storyboard", id: group.id });
            },
            onToggleVideo: () => void toggleVideo(group),
            onGenerate: () => requestStoryboard(group),
          },
        });
      }
      const cards = groupSupplementCards(group, host?.supplementTasks ?? []);
      if (cards.length) {
        list.push({
          id: `pickups|${group.id}`,
          type: "episodePickups",
          position: { x: place.pickups.x, y: place.pickups.y },
          data: {
            cards,
            projectPath,
            onPlay: (supplement: EpisodeSupplement) => setPlaying({ groupLabel: group.groupLabel, supplement }),
          },
        });
      }
      return list;
    }),
  ];
  const edges: Edge[] = shown.flatMap((group) => {
    const muted = selected !== null && selected !== group.id;
    const style = muted ? { opacity: 0.25 } : undefined;
    const refEdges = (list: EpisodeGroup["references"], target: string) =>
      list.flatMap((reference) => {
        const match = references.find((asset) => asset.path === reference.path || asset.id === reference.id);
        return match ? [{ id: `${target}<${match.id}`, source: `reference|${match.id}`, target, style }] : [];
      });
    return [
      ...refEdges(group.references, `group|${group.id}`),
      ...(group.storyboard ? refEdges(group.storyboard.references, `storyboard|${group.id}`) : []),
      ...(group.storyboard?.media && group.storyboard.usedForVideo
        ? [{ id: `sb>${group.id}`, source: `storyboard|${group.id}`, target: `group|${group.id}`, style }]
        : []),
      ...(nodes.some((node) => node.id === `pickups|${group.id}`)
        ? [{ id: `pk>${group.id}`, source: `group|${group.id}`, target: `pickups|${group.id}`, style }]
        : []),
    ];
  });
  const first = placements[0];
  const empty = groups.list.length === 0 && !finalVideo && !loading;
  const startBounds = empty
    ? null
    : first
      ? shown[0].storyboard
        ? first.storyboard
        : first.group
      : references.length > 0
        ? { ...referencePlaces[0], width: 192, height: 178 }
        : { x: 0, y: 0, width: 1996, height: 980 };

  const chooseGroup = (group: EpisodeGroup) => {
    if (!visibleIds.includes(group.id)) {
      const next = JSON.stringify({ visible: [...visibleIds, group.id] });
      writeStored(visibilityKey, next);
      setStoredVisibility(next);
    }
    setSelected(group.id);
    const place = placeGroups(
      groups.list
        .filter((candidate) => visibleIds.includes(candidate.id) || candidate.id === group.id)
        .map((candidate) => ({ id: candidate.id, shotCount: candidate.shots.length })),
      measured,
    ).find((placement) => placement.id === group.id);
    if (place) api.current?.centre(place.group, { duration: 360 });
  };

  return (
    <>
      <CanvasStage
        nodes={nodes}
        edges={edges}
        nodeTypes={nodeTypes}
        startBounds={startBounds}
        viewportKey={`mirevak.skillCanvas.redrawEpisodeViewport.v1:${props.scope}:${episodeNumber}`}
        panMode={panMode}
        onPanModeChange={setPanMode}
        connectable
        onConnect={onConnect}
        onPaneClick={() => setSelected(null)}
        onMeasured={setSizes}
        apiRef={api}
        testId="redraw-episode-canvas"
        toolbarLeading={
          <div className="flex items-center gap-1">
            <select
              className="h-8 rounded-full border border-border bg-background px-2 text-xs"
              aria-label={t(`${E}.storyboards`)}
              value={selected ?? ""}
              data-testid="redraw-group-navigator"
              onChange={(event) => {
                const group = groups.list.find((candidate) => candidate.id === event.target.value);
                if (group) chooseGroup(group);
              }}
            >
              <option value="">{episodeCode}</option>
              {groups.list.map((group) => (
                <option key={group.id} value={group.id}>
                  {group.groupLabel}
                </option>
              ))}
            </select>
            <button
              type="button"
              className="h-8 rounded-full px-3 text-xs whitespace-nowrap hover:bg-accent disabled:opacity-40"
              disabled={groups.list.length === 0 || !runAction || restoring}
              data-testid="redraw-restore-references"
              onClick={() => setConfirmRestore(true)}
            >
              {restoring ? t(`${E}.restoringReferences`) : t(`${E}.restoreReferences`)}
            </button>
          </div>
        }
      >
        {finalVideo ? (
          <FinalVideoCard
            media={finalVideo}
            projectPath={projectPath}
            onOpen={() => setInspectedKey({ kind: "final", id: "final" })}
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
        {inspected ? (
          <AssetPromptInspector
            selection={inspected}
            candidates={candidates}
            projectId={projectId}
            projectPath={projectPath}
            regeneration={regeneration}
            onSubmitAgentInstruction={props.onSubmitAgentInstruction}
            onRunRedrawCanvasAction={runAction ?? undefined}
            onClose={() => setInspectedKey(null)}
          />
        ) : null}
      </CanvasStage>
      <ConfirmDialog
        isOpen={confirmRestore}
        title={t(`${E}.restoreReferencesConfirmTitle`)}
        message={t(`${E}.restoreReferencesConfirmMessage`, { episode: episodeCode })}
        confirmText={t(`${E}.restoreReferencesConfirm`)}
        onCancel={() => setConfirmRestore(false)}
        onConfirm={() => void restore()}
      />
    </>
  );
}

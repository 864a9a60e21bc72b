import type { Connection, Edge, Node } from "@xyflow/react";
import { FilePlus2, FolderOpen } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { frontendLogger, invokeCommand } from "../../bridge";
import {
  CanvasStage,
  groupVisibilityKey,
  readGroupVisibility,
  writeGroupVisibility,
  VisibilityPicker,
  type CanvasStageApi,
  type EpisodeGroupFocus,
} from "../../shared/canvas/frame";
import {
  CANVAS_IMPORTS,
  CANVAS_MEDIA_FILE_TYPES,
  isAudioPath,
  isImagePath,
  isVideoPath,
  mediaRefOf,
  type EpisodeAsset,
} from "../../shared/canvas/media";
import { isNewerThanPrompts } from "../../shared/canvas/freshness";
import { fileNameOf, stripExtension } from "../../shared/canvas/names";
import type { DramaAssetModel } from "../assetModel";
import { rewriteGroupReferences, type ReferenceGroup } from "../canvasFiles";
import { AssetPromptInspector } from "../../shared/canvas/inspector/AssetPromptInspector";
import type { InspectorSelection } from "../../shared/canvas/inspector/promptSources";
import { groupVideoSelection } from "../../shared/canvas/inspector/episodeSelections";
import { usePendingRegeneration } from "../../shared/canvas/inspector/usePendingRegeneration";
import type { DramaPathContract } from "../model/pathContract";
import { groupPlanFileOf, groupVideosOf, supplementVideosOf, videoPromptFileOf } from "./episodeFiles";
import {
  buildEpisodeModel,
  episodeAssetKey,
  type EpisodeGroup,
  type EpisodeSupplement,
  type SupplementTaskLike,
} from "./episodeModel";
import { SUPPLEMENT_BOX, type SupplementNodeData } from "./SupplementNode";
import type { EpisodeShot } from "../../shared/canvas/episodeGroup";
import { useSupplementHost } from "../../shared/supplement/SupplementHost";
import { openDramaSupplement } from "./openDramaSupplement";
import {
  ASSET_CARD,
  episodeNodeTypes,
  GROUP_WIDTH,
  groupHeight,
  type AssetNodeData,
  type GroupNodeData,
  type LabelNodeData,
} from "./EpisodeNodes";
import { inspectorSelectionOfAsset } from "./selections";
import { useProjectFile } from "./useEpisodeFiles";
import { PROJECT_ASSET_KINDS, ProjectAssetPicker } from "./ProjectAssetPicker";
import { SupplementPlayer } from "../../shared/supplement/SupplementPlayer";
import type { ProjectAssetKind } from "../projectAssets";
import { guardedWrite, projectFiles } from "../../shared/lib/guardedWrite";
import type { WorkspaceEntry } from "../../shared/canvas/media";

const K = "agent.desktop.skillCanvas.episodeCanvas";
const GROUP_X = 1486;
const NEWER_X = 888;
const SUMMARY = { width: 128, height: 24 };
const SUPPLEMENT_X = 1966;
const NO_TASKS: readonly SupplementTaskLike[] = [];

export interface EpisodeCanvasProps {
  projectId: string;
  projectPath: string;
  entries: WorkspaceEntry[];
  contract: DramaPathContract;
  assetModel: DramaAssetModel;
  episodeNumber: number;
  /** Isolate one group of this episode (once per request). */
  episodeGroupFocus?: EpisodeGroupFocus | null;
  /** The parsed project configuration, handed to the pickup-shot dialog. */
  projectConfig?: unknown;
  layoutExpanded?: boolean;
  onLayoutExpandedChange?(expanded: boolean): void;
  /** Hands a request to the agent; without it the inspector offers no regeneration. */
  onSubmitAgentInstruction?(text: string): Promise<boolean>;
  onFilesChanged(): void;
}

interface Floating {
  id: string;
  asset: EpisodeAsset;
  x: number;
  y: number;
}

const refGroup = (group: EpisodeGroup): ReferenceGroup => group;

export default function EpisodeCanvas(props: EpisodeCanvasProps) {
  // Another episode or project starts with fresh canvas state.
  return <Episode key={`${props.projectId}:${props.episodeNumber}`} {...props} />;
}

function Episode({
  projectId,
  projectPath,
  entries,
  contract,
  assetModel,
  episodeNumber,
  episodeGroupFocus = null,
  projectConfig = null,
  layoutExpanded,
  onLayoutExpandedChange,
  onSubmitAgentInstruction,
  onFilesChanged,
}: EpisodeCanvasProps) {
  const { t } = useTranslation();
  const api = useRef<CanvasStageApi>(null);
  const box = useRef<HTMLDivElement>(null);
  const promptEntry = useMemo(
    () => videoPromptFileOf(entries, episodeNumber, contract),
    [entries, episodeNumber, contract],
  );
  const planEntry = useMemo(
    () => groupPlanFileOf(entries, episodeNumber, contract),
    [entries, episodeNumber, contract],
  );
  const videos = useMemo(() => groupVideosOf(entries, episodeNumber, contract), [entries, episodeNumber, contract]);
  const host = useSupplementHost();
  const supplementTasks: readonly SupplementTaskLike[] = host?.supplementTasks ?? NO_TASKS;
  const supplementVideos = useMemo(
    () => supplementVideosOf(entries, episodeNumber, contract),
    [entries, episodeNumber, contract],
  );
  const prompt = useProjectFile(projectId, promptEntry);
  const plan = useProjectFile(projectId, planEntry);

  const model = useMemo(
    () =>
      buildEpisodeModel({
        assetModel,
        entries,
        episodeNumber,
        groupPlanContent: plan.text,
        videoPromptContent: prompt.text,
        videos,
        supplementVideos,
        supplementTasks,
      }),
    [assetModel, entries, episodeNumber, plan.text, prompt.text, videos, supplementVideos, supplementTasks],
  );

  const scope = { id: projectId, path: projectPath };
  const storageKey = groupVisibilityKey(scope, `episode:${episodeNumber}`);
  const [chosenVisible, setChosenVisible] = useState<string[] | null>(null);
  const known = useMemo(() => new Set(model.groups.map((g) => g.id)), [model.groups]);
  const visibleIds = useMemo(
    () =>
      chosenVisible?.filter((id) => known.has(id)) ??
      readGroupVisibility(storageKey, known) ??
      model.groups.slice(0, 5).map((g) => g.id),
    [chosenVisible, known, model.groups, storageKey],
  );
  const [activeId, setActiveId] = useState<string | null>(null);
  const [floating, setFloating] = useState<Floating[]>([]);
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const [panMode, setPanMode] = useState(true);
  const [menu, setMenu] = useState<{
    x: number;
    y: number;
    graph: { x: number; y: number };
    asset?: { asset: EpisodeAsset; nodeId: string };
  } | null>(null);
  const [inspector, setInspector] = useState<{ selection: InspectorSelection; candidates: string[] } | null>(null);
  const [flash, setFlash] = useState(0);
  const regeneration = usePendingRegeneration(entries);
  const onOpenSupplement = useMemo(
    () =>
      host
        ? (group: EpisodeGroup, shots: EpisodeShot[]) =>
            openDramaSupplement({
              host,
              groups: model.groups,
              group,
              shots,
              episodeCode: model.episodeCode,
              contract,
              entries,
              projectConfig,
              contextLabel: (which, label) => t(`${K}.supplementContext.${which}`, { group: label }),
            })
        : undefined,
    [contract, entries, host, model, projectConfig, t],
  );
  const [playing, setPlaying] = useState<{ group: EpisodeGroup; supplement: EpisodeSupplement } | null>(null);
  const [picker, setPicker] = useState<{ kind: ProjectAssetKind; graph: { x: number; y: number } } | null>(null);

  const visibleGroups = useMemo(
    () => model.groups.filter((g) => visibleIds.includes(g.id)),
    [model.groups, visibleIds],
  );
  const activeGroup = model.groups.find((g) => g.id === activeId) ?? null;
  const referencesOf = useCallback(
    (group: EpisodeGroup) => group.references.filter((asset) => !hidden.has(episodeAssetKey(asset))),
    [hidden],
  );

  // Writes a rewritten prompt file unless the agent changed it meanwhile.
  const applyRewrite = useCallback(
    async (content: string, failure: string): Promise<boolean> => {
      if (!promptEntry || !prompt.file) return false;
      try {
        const written = await guardedWrite(projectFiles(projectId), prompt.file, content);
        if (written.kind === "changed") {
          // The agent wrote a newer version: show it and write nothing.
          prompt.set(written.current);
          toast.error(t(`${K}.fileChanged`));
          return false;
        }
        prompt.set(written.file);
        onFilesChanged();
        return true;
      } catch (error) {
        frontendLogger.error(failure, error);
        return false;
      }
    },
    [onFilesChanged, projectId, prompt, promptEntry, t],
  );

  const connect = useCallback(
    async (asset: EpisodeAsset, group: EpisodeGroup, floatingId?: string) => {
      if (!promptEntry || prompt.text === null) return;
      const result = rewriteGroupReferences({
        asset,
        content: prompt.text,
        group: refGroup(group),
        groups: model.groups.map(refGroup),
        operation: "add",
      });
      const done = () => {
        setActiveId(group.id);
        if (floatingId) setFloating((list) => list.filter((f) => f.id !== floatingId));
      };
      if (!result.changed) return done();
      if (!(await applyRewrite(result.content, "[SkillCanvasPage] Failed to connect episode asset to group"))) return;
      done();
      setInspector((open) =>
        open?.selection.episodeGroup?.groupId === group.id
          ? {
              ...open,
              selection: {
                ...open.selection,
                episodeGroup: { ...open.selection.episodeGroup, promptText: result.prompt },
              },
            }
          : open,
      );
      setFlash((n) => n + 1);
      api.current?.centre({ x: GROUP_X, y: 0, width: GROUP_WIDTH, height: 400 }, { duration: 360 });
    },
    [applyRewrite, model.groups, prompt.text, promptEntry],
  );

  const removeFrom = useCallback(
    async (asset: EpisodeAsset, group: EpisodeGroup | null, failure: string) => {
      if (!promptEntry || prompt.text === null) return;
      const result = rewriteGroupReferences({
        asset,
        content: prompt.text,
        group: group ? refGroup(group) : null,
        groups: model.groups.map(refGroup),
        operation: "remove",
      });
      if (result.changed) await applyRewrite(result.content, failure);
    },
    [applyRewrite, model.groups, prompt.text, promptEntry],
  );

  // The pool: each referenced asset of the shown groups once, in order of appearance.
  const pool = useMemo(() => {
    const byKey = new Map<string, { asset: EpisodeAsset; groups: string[] }>();
    for (const group of visibleGroups) {
      for (const asset of referencesOf(group)) {
        const key = episodeAssetKey(asset);
        const item = byKey.get(key) ?? { asset, groups: [] };
        item.groups.push(group.id);
        byKey.set(key, item);
      }
    }
    return [...byKey.entries()].map(([key, item]) => ({ key, ...item }));
  }, [referencesOf, visibleGroups]);

  const promptFileModifiedAt = promptEntry?.modifiedAt;
  const isNewer = useCallback(
    (asset: EpisodeAsset) =>
      isNewerThanPrompts(asset.media?.modifiedAt, activeGroup ? [activeGroup] : visibleGroups, promptFileModifiedAt),
    [activeGroup, promptFileModifiedAt, visibleGroups],
  );

  const openAsset = useCallback(
    (asset: EpisodeAsset) => {
      setActiveId(null);
      setInspector(inspectorSelectionOfAsset(asset, assetModel));
    },
    [assetModel],
  );
  const selectGroup = useCallback(
    (group: EpisodeGroup) => {
      setActiveId(group.id);
      setInspector({
        selection: groupVideoSelection(group, t(`${K}.groupVideo`)),
        candidates: promptEntry ? [promptEntry.path] : [],
      });
    },
    [promptEntry, t],
  );
  // A group video's inspector names the assets wired to the group now, also
  // after a connection changed while it was open.
  const inspected = useMemo(() => {
    const open = inspector?.selection.episodeGroup;
    const group = open && model.groups.find((candidate) => candidate.id === open.groupId);
    if (!inspector || !open || !group) return inspector;
    return {
      ...inspector,
      selection: { ...inspector.selection, episodeGroup: { ...open, connectedAssets: referencesOf(group) } },
    };
  }, [inspector, model.groups, referencesOf]);
  const openMenu = useCallback((asset: EpisodeAsset, nodeId: string, event: React.MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const rect = box.current?.getBoundingClientRect();
    setMenu({
      x: event.clientX - (rect?.left ?? 0),
      y: event.clientY - (rect?.top ?? 0),
      graph: { x: 0, y: 0 },
      asset: { asset, nodeId },
    });
  }, []);
  const disconnect = useCallback(
    (asset: EpisodeAsset) => {
      if (activeGroup)
        void removeFrom(asset, activeGroup, "[SkillCanvasPage] Failed to disconnect episode asset from group");
    },
    [activeGroup, removeFrom],
  );

  const { nodes, edges, startBounds, groupTops } = useMemo(() => {
    const nodes: Node[] = [];
    const edges: Edge[] = [];
    const activeKeys = new Set(activeGroup ? referencesOf(activeGroup).map(episodeAssetKey) : []);
    const assetData = (asset: EpisodeAsset, muted: boolean): AssetNodeData => ({
      asset,
      projectPath,
      newer: isNewer(asset),
      connectedToActive: activeKeys.has(episodeAssetKey(asset)),
      muted,
      onOpen: openAsset,
      onDisconnect: disconnect,
      onMenu: openMenu,
    });
    nodes.push({
      id: "episode-reference-section-label",
      type: "label",
      position: { x: 0, y: 0 },
      data: { text: `${t(`${K}.referencedAssets`)} (${pool.length})`, width: 576 } satisfies LabelNodeData,
      draggable: false,
    });
    const newer = pool.filter((item) => isNewer(item.asset));
    const current = pool.filter((item) => !isNewer(item.asset));
    const place = (list: typeof pool, columns: number, x0: number, y0: number) =>
      list.forEach((item, i) => {
        nodes.push({
          id: `episode-reference:${item.key}`,
          type: "asset",
          position: { x: x0 + (i % columns) * 216, y: y0 + Math.floor(i / columns) * 220 },
          data: assetData(item.asset, activeGroup !== null && !item.groups.includes(activeGroup.id)),
          width: ASSET_CARD.width,
          height: ASSET_CARD.height,
        });
        for (const groupId of item.groups) {
          const lit = activeGroup?.id === groupId;
          edges.push({
            id: `reference:${item.key}->${groupId}`,
            source: `episode-reference:${item.key}`,
            target: `episode-group:${groupId}`,
            className: lit ? "episode-edge-active" : activeGroup ? "episode-edge-muted" : "",
            style: { strokeWidth: lit ? 2.5 : 1.5, opacity: activeGroup && !lit ? 0.25 : 1 },
          });
        }
      });
    if (newer.length > 0) {
      place(current, 4, 0, 92);
      place(newer, 2, NEWER_X, 92);
    } else place(pool, 6, 0, 72);
    let y = 72;
    const groupTops = new Map<string, number>();
    for (const group of visibleGroups) {
      groupTops.set(group.id, y);
      const references = referencesOf(group);
      if (group.id === activeId && references.length > 0) {
        nodes.push({
          id: `episode-summary:${group.id}`,
          type: "summary",
          position: {
            x: GROUP_X - (SUMMARY.width + 48),
            y: y + groupHeight(group.shots.length) / 2 - SUMMARY.height / 2,
          },
          data: {
            text: `${t(`${K}.referencedAssets`)} ${references.length}`,
            width: SUMMARY.width,
          } satisfies LabelNodeData,
          draggable: false,
          selectable: false,
        });
      }
      nodes.push({
        id: `episode-group:${group.id}`,
        type: "group",
        position: { x: GROUP_X, y },
        data: {
          group,
          projectPath,
          active: group.id === activeId,
          muted: activeGroup !== null && group.id !== activeId,
          onSelect: selectGroup,
          onOpenSupplement,
        } satisfies GroupNodeData,
        width: GROUP_WIDTH,
        height: groupHeight(group.shots.length),
      });
      if (group.supplements.length > 0) {
        nodes.push({
          id: `episode-supplements:${group.id}`,
          type: "supplement",
          position: { x: SUPPLEMENT_X, y: y + 38 },
          data: {
            group,
            projectPath,
            onPlay: (g: EpisodeGroup, supplement: EpisodeSupplement) => setPlaying({ group: g, supplement }),
          } satisfies SupplementNodeData,
          width: SUPPLEMENT_BOX.width,
          height: SUPPLEMENT_BOX.height,
          draggable: false,
        });
        edges.push({
          id: `supplement:${group.id}`,
          source: `episode-group:${group.id}`,
          target: `episode-supplements:${group.id}`,
          style: { strokeDasharray: "4 4", opacity: activeGroup && activeGroup.id !== group.id ? 0.25 : 1 },
        });
      }
      y += groupHeight(group.shots.length) + 42;
    }
    if (visibleGroups.length === 0) {
      nodes.push({
        id: "episode-groups-empty",
        type: "label",
        position: { x: GROUP_X, y: 72 },
        data: { text: prompt.loading ? t(`${K}.loading`) : t(`${K}.noGroups`), width: 352 } satisfies LabelNodeData,
        draggable: false,
      });
    }
    for (const item of floating) {
      nodes.push({
        id: item.id,
        type: "asset",
        position: { x: item.x, y: item.y },
        data: assetData(item.asset, false),
        width: ASSET_CARD.width,
        height: 180,
      });
    }
    const first = visibleGroups[0];
    const startBounds = first
      ? { x: GROUP_X, y: 72, width: GROUP_WIDTH, height: groupHeight(first.shots.length) }
      : pool.length > 0
        ? { x: 0, y: 72, width: ASSET_CARD.width, height: ASSET_CARD.height }
        : { x: 0, y: 0, width: 2436, height: 980 };
    return { nodes, edges, startBounds, groupTops };
  }, [
    activeGroup,
    activeId,
    disconnect,
    floating,
    isNewer,
    onOpenSupplement,
    openAsset,
    openMenu,
    pool,
    projectPath,
    prompt.loading,
    referencesOf,
    selectGroup,
    t,
    visibleGroups,
  ]);

  const assetOfNode = useCallback(
    (nodeId: string) => {
      const float = floating.find((f) => f.id === nodeId);
      if (float) return { asset: float.asset, floatingId: float.id };
      const item = pool.find((p) => `episode-reference:${p.key}` === nodeId);
      return item ? { asset: item.asset } : null;
    },
    [floating, pool],
  );
  const onConnect = useCallback(
    (connection: Connection) => {
      const source = assetOfNode(connection.source);
      const group = model.groups.find((g) => `episode-group:${g.id}` === connection.target);
      if (source && group) void connect(source.asset, group, source.floatingId);
    },
    [assetOfNode, connect, model.groups],
  );

  const storeVisible = useCallback(
    (ids: string[]) => {
      setChosenVisible(ids);
      if (model.groups.length > 0) writeGroupVisibility(storageKey, ids);
    },
    [model.groups.length, storageKey],
  );
  // The view follows the group's place in the column once it is laid out.
  const [centreOn, setCentreOn] = useState<string | null>(null);
  useEffect(() => {
    if (!centreOn) return;
    const group = model.groups.find((g) => g.id === centreOn);
    const top = groupTops.get(centreOn);
    if (!group || top === undefined) return;
    setCentreOn(null);
    api.current?.centre(
      { x: GROUP_X, y: top, width: GROUP_WIDTH, height: groupHeight(group.shots.length) },
      { duration: 360 },
    );
  }, [centreOn, groupTops, model.groups]);
  // Showing a group makes it the active one; hiding it lets go of it.
  const setGroupVisible = (ids: string[]) => {
    const shown = ids.find((id) => !visibleIds.includes(id));
    storeVisible(ids);
    if (shown) {
      setActiveId(shown);
      setCentreOn(shown);
    } else if (activeId && !ids.includes(activeId)) setActiveId(null);
  };

  const handledFocus = useRef("");
  useEffect(() => {
    if (!episodeGroupFocus) return;
    const key = `${episodeGroupFocus.requestKey}\n${episodeGroupFocus.groupId}`;
    if (handledFocus.current === key || !known.has(episodeGroupFocus.groupId)) return;
    handledFocus.current = key;
    storeVisible([episodeGroupFocus.groupId]);
    setActiveId(episodeGroupFocus.groupId);
    setCentreOn(episodeGroupFocus.groupId);
  }, [episodeGroupFocus, known, storeVisible]);

  const addFloating = (asset: EpisodeAsset, graph: { x: number; y: number }) => {
    setPicker(null);
    setFloating((list) => [
      ...list,
      { id: ["episode-floating-node", asset.id, Date.now(), list.length].join(":"), asset, x: graph.x, y: graph.y },
    ]);
  };

  const addLocalFiles = async (graph: { x: number; y: number }) => {
    setMenu(null);
    try {
      const picked = await invokeCommand("pick_native_files", {
        title: t(`${K}.selectLocalFile`),
        fileTypes: CANVAS_MEDIA_FILE_TYPES,
      });
      const media = picked.filter((path) => isImagePath(path) || isVideoPath(path) || isAudioPath(path));
      const added: Floating[] = [];
      for (const [index, sourcePath] of media.entries()) {
        const entry = await invokeCommand("project_copy_file_into_workspace", {
          projectId,
          sourcePath,
          targetDirectory: CANVAS_IMPORTS,
        });
        const role = isVideoPath(entry.path) ? "video" : isAudioPath(entry.path) ? "voice" : "image";
        const asset: EpisodeAsset = {
          id: `local:${entry.path}`,
          kind: role === "voice" ? "audio" : "asset",
          name: stripExtension(fileNameOf(entry.path)),
          detail: t(`${K}.localFile`),
          path: entry.path,
          media: mediaRefOf(entry, role, t(`${K}.localFile`)),
        };
        added.push({
          id: ["episode-floating-node", asset.id, Date.now(), floating.length + index].join(":"),
          asset,
          x: graph.x + 24 * index,
          y: graph.y + 24 * index,
        });
      }
      setFloating((list) => [...list, ...added]);
      if (added.length > 0) onFilesChanged();
    } catch (error) {
      frontendLogger.error("[SkillCanvasPage] Failed to add local canvas file", error);
    }
  };

  const deleteAsset = (asset: EpisodeAsset, nodeId: string) => {
    setMenu(null);
    if (floating.some((f) => f.id === nodeId)) {
      setFloating((list) => list.filter((f) => f.id !== nodeId));
      void removeFrom(asset, null, "[SkillCanvasPage] Failed to remove episode asset reference");
    } else if (pool.some((p) => `episode-reference:${p.key}` === nodeId)) {
      void removeFrom(asset, null, "[SkillCanvasPage] Failed to remove episode asset reference");
    } else setHidden((keys) => new Set([...keys, episodeAssetKey(asset)]));
  };

  return (
    <div
      ref={box}
      className="relative size-full"
      data-testid="episode-canvas"
      data-episode-code={model.episodeCode}
      onKeyDown={(e) => {
        if (e.key !== "Escape") return;
        setMenu(null);
        setPicker(null);
      }}
    >
      <CanvasStage
        nodes={nodes}
        edges={edges}
        nodeTypes={episodeNodeTypes}
        startBounds={startBounds}
        layoutExpanded={layoutExpanded}
        onLayoutExpandedChange={onLayoutExpandedChange}
        panMode={panMode}
        onPanModeChange={setPanMode}
        onResetLayout={() =>
          setFloating((list) =>
            list.map((f, i) => ({ ...f, x: 160 + (i % 3) * 220, y: 120 + Math.floor(i / 3) * 220 })),
          )
        }
        toolbarLeading={
          <VisibilityPicker
            label="GROUP"
            items={model.groups.map((g) => ({
              id: g.id,
              label: g.groupLabel,
              meta: `${t(`${K}.referencedAssets`)} ${referencesOf(g).length}`,
              searchText: `${g.groupKey}\n${g.prompt}`,
            }))}
            visible={visibleIds}
            onChange={setGroupVisible}
            activeId={activeId}
            search={{ label: t(`${K}.searchGroups`, { label: "GROUP" }), empty: t(`${K}.noGroupMatches`) }}
            testId="episode-group-navigator-button"
            menuTestId="episode-group-navigator-menu"
          />
        }
        connectable
        onConnect={onConnect}
        isValidConnection={(c) => c.target.startsWith("episode-group:")}
        onPaneContextMenu={(event) => {
          event.preventDefault();
          const rect = box.current?.getBoundingClientRect();
          const graph = api.current?.screenToGraph({ x: event.clientX, y: event.clientY }) ?? { x: 0, y: 0 };
          const clamp = (v: number) => Math.min(100000, Math.max(0, v));
          setMenu({
            x: event.clientX - (rect?.left ?? 0),
            y: event.clientY - (rect?.top ?? 0),
            graph: { x: clamp(graph.x), y: clamp(graph.y) },
          });
        }}
        onPaneClick={() => {
          setMenu(null);
          setActiveId(null);
        }}
        onMoveStart={() => setMenu(null)}
        apiRef={api}
        testId="episode-canvas-stage"
      >
        {menu ? (
          <div
            className="absolute z-40 min-w-44 rounded-md border border-border bg-popover p-1 text-sm shadow-lg"
            style={{ left: menu.x, top: menu.y }}
            role="menu"
            data-testid="episode-canvas-menu"
          >
            {menu.asset ? (
              <button
                type="button"
                role="menuitem"
                className="w-full rounded px-2 py-1.5 text-left hover:bg-accent"
                onClick={() => deleteAsset(menu.asset!.asset, menu.asset!.nodeId)}
              >
                {t(`${K}.deleteAsset`)}
              </button>
            ) : (
              <>
                <button
                  type="button"
                  role="menuitem"
                  className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-accent"
                  onClick={() => void addLocalFiles(menu.graph)}
                  data-testid="episode-add-local-file"
                >
                  <FilePlus2 className="size-4" />
                  {t(`${K}.addLocalFile`)}
                </button>
                {PROJECT_ASSET_KINDS.map(({ kind, menuKey }) => (
                  <button
                    key={kind}
                    type="button"
                    role="menuitem"
                    className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-accent"
                    onClick={() => {
                      setMenu(null);
                      setPicker({ kind, graph: menu.graph });
                    }}
                    data-testid={`episode-add-project-${kind}`}
                  >
                    <FolderOpen className="size-4" />
                    {t(`${K}.${menuKey}`)}
                  </button>
                ))}
              </>
            )}
          </div>
        ) : null}
        {playing ? (
          <SupplementPlayer
            groupLabel={playing.group.groupLabel}
            supplement={playing.supplement}
            projectPath={projectPath}
            onClose={() => setPlaying(null)}
          />
        ) : null}
        {picker ? (
          <ProjectAssetPicker
            kind={picker.kind}
            entries={entries}
            projectPath={projectPath}
            onChoose={(asset) => addFloating(asset, picker.graph)}
            onClose={() => setPicker(null)}
          />
        ) : null}
        {inspected ? (
          <AssetPromptInspector
            selection={inspected.selection}
            candidates={inspected.candidates}
            projectId={projectId}
            projectPath={projectPath}
            flashVersion={flash}
            regeneration={regeneration}
            onSubmitAgentInstruction={onSubmitAgentInstruction}
            onClose={() => setInspector(null)}
            onPromptSaved={({ path, file }) => {
              if (file && path === promptEntry?.path) prompt.set(file);
              onFilesChanged();
            }}
          />
        ) : null}
      </CanvasStage>
    </div>
  );
}

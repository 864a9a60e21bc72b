import type { Connection } from "@xyflow/react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  CanvasStage,
  GroupNavigator,
  type CanvasStageApi,
  type EpisodeGroupFocus,
  type CanvasLayoutProps,
} from "../../canvas/frame";
import type { EpisodeAsset, WorkspaceEntry } from "../../canvas/media";
import { isNewerThanPrompts } from "../../canvas/freshness";
import type { DramaAssetModel } from "../assetModel";
import { AssetPromptInspector } from "../../canvas/inspector/AssetPromptInspector";
import { usePendingRegeneration } from "../../canvas/inspector/usePendingRegeneration";
import type { DramaPathContract } from "../model/pathContract";
import { episodeAssetKey, type EpisodeGroup, type EpisodeSupplement } from "./episodeModel";
import type { SupplementNodeData } from "./SupplementNode";
import type { EpisodeShot } from "../../canvas/episodeGroup";
import { useSupplementHost } from "../../canvas/supplement/SupplementHost";
import { openDramaSupplement } from "./openDramaSupplement";
import { episodeNodeTypes, type AssetNodeData, type GroupNodeData } from "./EpisodeNodes";
import { buildEpisodeNodes, groupBounds, referencePool } from "./episodeLayout";
import { EpisodeCanvasMenu, menuAt, useEscapeToClose, type CanvasMenuState } from "./EpisodeMenus";
import { EmptyEpisode, GroupViewer } from "./EpisodeOverlays";
import { useEpisodeInspector } from "./useEpisodeInspector";
import { useEpisodeModel, useGroupVisibility } from "./useEpisodeFiles";
import { useEpisodeEdits } from "./useEpisodeEdits";
import { useFloatingAssets } from "./useFloatingAssets";
import { ProjectAssetPicker } from "./ProjectAssetPicker";
import { SupplementPlayer } from "../../canvas/supplement/SupplementPlayer";
import type { ProjectAssetKind } from "../projectAssets";

const K = "agent.desktop.skillCanvas.episodeCanvas";
const NO_TASKS: readonly never[] = [];

export interface EpisodeCanvasProps extends CanvasLayoutProps {
  projectId: string;
  projectPath: string;
  entries: WorkspaceEntry[];
  contract: DramaPathContract;
  assetModel: DramaAssetModel;
  episodeNumber: number;
  /** Isolate one group of this episode (once per request). */
  episodeGroupFocus?: EpisodeGroupFocus | null;
  /** The parsed project configuration: the narrative mode, and the pickup-shot dialog's settings. */
  projectConfig?: Record<string, unknown> | null;
  /** Hands a request to the agent; without it the inspector offers no regeneration. */
  onSubmitAgentInstruction?(text: string): Promise<boolean>;
  onFilesChanged(): void;
}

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
  const host = useSupplementHost();
  const { files, prompt, model } = useEpisodeModel({
    projectId,
    entries,
    contract,
    assetModel,
    episodeNumber,
    projectConfig,
    supplementTasks: host?.supplementTasks ?? NO_TASKS,
  });
  const { known, visibleIds, storeVisible } = useGroupVisibility(
    { id: projectId, path: projectPath },
    episodeNumber,
    model.groups,
  );
  const [activeId, setActiveId] = useState<string | null>(null);
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const [panMode, setPanMode] = useState(true);
  const [menu, setMenu] = useState<CanvasMenuState | null>(null);
  const [picker, setPicker] = useState<{ kind: ProjectAssetKind; graph: { x: number; y: number } } | null>(null);
  const [navigatorOpen, setNavigatorOpen] = useState(false);
  const [playing, setPlaying] = useState<{ group: EpisodeGroup; supplement: EpisodeSupplement } | null>(null);
  const regeneration = usePendingRegeneration(entries);
  const floating = useFloatingAssets(projectId, onFilesChanged);
  const edits = useEpisodeEdits({ projectId, prompt, groups: model.groups, onFilesChanged });
  useEscapeToClose(menu !== null || picker !== null || navigatorOpen, () => {
    setMenu(null);
    setPicker(null);
    setNavigatorOpen(false);
  });

  const visibleGroups = useMemo(
    () => model.groups.filter((g) => visibleIds.includes(g.id)),
    [model.groups, visibleIds],
  );
  const activeGroup = model.groups.find((g) => g.id === activeId) ?? null;
  const referencesOf = useCallback(
    (group: EpisodeGroup) => group.references.filter((asset) => !hidden.has(episodeAssetKey(asset))),
    [hidden],
  );
  const view = useEpisodeInspector({
    assetModel,
    groups: model.groups,
    promptPath: files.prompt?.path ?? null,
    referencesOf,
  });
  const { closeViewer } = view;
  const pool = useMemo(
    () => referencePool(visibleGroups, referencesOf, episodeAssetKey),
    [referencesOf, visibleGroups],
  );
  const promptFileModifiedAt = files.prompt?.modifiedAt;
  const isNewer = useCallback(
    (asset: EpisodeAsset) =>
      isNewerThanPrompts(asset.media?.modifiedAt, activeGroup ? [activeGroup] : visibleGroups, promptFileModifiedAt),
    [activeGroup, promptFileModifiedAt, visibleGroups],
  );

  // The view moves onto a group once the column has placed it.
  const [centreOn, setCentreOn] = useState<string | null>(null);

  const connect = async (asset: EpisodeAsset, group: EpisodeGroup, floatingId?: string) => {
    if (!edits.canEdit) return;
    const outcome = await edits.connect(asset, group);
    if (outcome.kind === "failed") return;
    setActiveId(group.id);
    if (floatingId) floating.remove(floatingId);
    if (outcome.kind === "unchanged") return;
    view.promptRewritten(group.id, outcome.prompt);
    setCentreOn(group.id);
  };

  const openAsset = useCallback(
    (asset: EpisodeAsset) => {
      setActiveId(null);
      view.openAsset(asset);
    },
    [view],
  );
  const selectGroup = useCallback(
    (group: EpisodeGroup) => {
      setActiveId(group.id);
      view.openGroup(group);
    },
    [view],
  );
  const openSupplement = useCallback(
    (group: EpisodeGroup, shots: EpisodeShot[]) => {
      if (!host) return;
      setActiveId(group.id);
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
      });
    },
    [contract, entries, host, model, projectConfig, t],
  );
  const openMenu = useCallback((asset: EpisodeAsset, nodeId: string, event: React.MouseEvent) => {
    event.stopPropagation();
    setMenu(menuAt(event, box.current, null, { asset, nodeId }));
  }, []);
  const disconnect = useCallback(
    (asset: EpisodeAsset) => void (activeGroup && edits.disconnect(asset, activeGroup)),
    [activeGroup, edits],
  );

  const layout = useMemo(() => {
    const activeKeys = new Set(activeGroup ? referencesOf(activeGroup).map(episodeAssetKey) : []);
    return buildEpisodeNodes({
      pool,
      visibleGroups,
      activeGroup,
      floating: floating.floating,
      loading: prompt.loading,
      referencesOf,
      isNewer,
      texts: {
        referencedAssets: t(`${K}.referencedAssets`),
        currentAssets: t(`${K}.promptCurrentAssets`),
        newerAssets: t(`${K}.postPromptAssets`),
        noReferences: t(`${K}.noReferencedAssets`),
        noGroups: t(`${K}.noGroups`),
        loading: t(`${K}.loading`),
      },
      assetData: (asset, { muted, newer }) =>
        ({
          asset,
          projectPath,
          newer,
          connectedToActive: activeKeys.has(episodeAssetKey(asset)),
          muted,
          onOpen: openAsset,
          onDisconnect: disconnect,
          onMenu: openMenu,
        }) satisfies AssetNodeData,
      groupData: (group) =>
        ({
          group,
          projectPath,
          active: group.id === activeGroup?.id,
          muted: activeGroup !== null && group.id !== activeGroup.id,
          onSelect: selectGroup,
          onOpenSupplement: host ? openSupplement : undefined,
        }) satisfies GroupNodeData,
      supplementData: (group) =>
        ({
          group,
          projectPath,
          onPlay: (g: EpisodeGroup, supplement: EpisodeSupplement) => setPlaying({ group: g, supplement }),
        }) satisfies SupplementNodeData,
    });
  }, [
    activeGroup,
    disconnect,
    floating.floating,
    host,
    isNewer,
    openAsset,
    openMenu,
    openSupplement,
    pool,
    projectPath,
    prompt.loading,
    referencesOf,
    selectGroup,
    t,
    visibleGroups,
  ]);
  const empty = !prompt.loading && model.groups.length === 0 && floating.floating.length === 0;

  useEffect(() => {
    const group = centreOn ? model.groups.find((g) => g.id === centreOn) : undefined;
    const bounds = group && groupBounds(layout, group);
    if (!bounds) return;
    setCentreOn(null);
    api.current?.centre(bounds, { duration: 360 });
  }, [centreOn, layout, model.groups]);

  const onConnect = (connection: Connection) => {
    const float = floating.find(connection.source);
    const item = pool.find((p) => `episode-reference:${p.key}` === connection.source);
    const asset = float?.asset ?? item?.asset;
    const group = model.groups.find((g) => `episode-group:${g.id}` === connection.target);
    if (asset && group) void connect(asset, group, float?.id);
  };

  // Showing a group makes it the active one; hiding it lets go of it.
  const setGroupVisible = (ids: string[]) => {
    const shown = ids.find((id) => !visibleIds.includes(id));
    storeVisible(ids);
    if (shown) {
      setActiveId(shown);
      setCentreOn(shown);
      return;
    }
    if (activeId && !ids.includes(activeId)) setActiveId(null);
    view.keepViewerOf(ids);
  };

  const handledFocus = useRef("");
  useEffect(() => {
    if (!episodeGroupFocus) return;
    const key = `${episodeGroupFocus.requestKey}\n${episodeGroupFocus.groupId}`;
    if (handledFocus.current === key || !known.has(episodeGroupFocus.groupId)) return;
    handledFocus.current = key;
    storeVisible([episodeGroupFocus.groupId]);
    setActiveId(episodeGroupFocus.groupId);
    closeViewer();
    setNavigatorOpen(false);
    setCentreOn(episodeGroupFocus.groupId);
  }, [closeViewer, episodeGroupFocus, known, storeVisible]);

  const deleteAsset = (asset: EpisodeAsset, nodeId: string) => {
    setMenu(null);
    if (floating.find(nodeId)) {
      floating.remove(nodeId);
      void edits.removeEverywhere(asset);
    } else if (pool.some((p) => `episode-reference:${p.key}` === nodeId)) void edits.removeEverywhere(asset);
    else setHidden((keys) => new Set([...keys, episodeAssetKey(asset)]));
  };

  return (
    <div ref={box} className="relative size-full" data-testid="episode-canvas" data-episode-code={model.episodeCode}>
      <CanvasStage
        nodes={layout.nodes}
        edges={layout.edges}
        nodeTypes={episodeNodeTypes}
        startBounds={empty ? null : layout.startBounds}
        layoutExpanded={layoutExpanded}
        onLayoutExpandedChange={onLayoutExpandedChange}
        panMode={panMode}
        onPanModeChange={setPanMode}
        onResetLayout={floating.resetGrid}
        toolbarLeading={
          <GroupNavigator
            groups={model.groups}
            referenceCount={(group) => referencesOf(group).length}
            visible={visibleIds}
            onChange={setGroupVisible}
            open={navigatorOpen}
            onOpenChange={setNavigatorOpen}
            activeId={activeId}
          />
        }
        connectable
        onConnect={onConnect}
        isValidConnection={(c) => c.target.startsWith("episode-group:")}
        onPaneContextMenu={(event) => setMenu(menuAt(event, box.current, api.current))}
        onPaneClick={() => {
          setMenu(null);
          setActiveId(null);
        }}
        onMoveStart={() => setMenu(null)}
        apiRef={api}
        testId="episode-canvas-stage"
      >
        {empty ? <EmptyEpisode /> : null}
        {menu ? (
          <EpisodeCanvasMenu
            menu={menu}
            onDelete={deleteAsset}
            onAddLocalFiles={(graph) => {
              setMenu(null);
              void floating.addLocalFiles(graph);
            }}
            onPickProjectAsset={(kind, graph) => {
              setMenu(null);
              setPicker({ kind, graph });
            }}
          />
        ) : null}
        {playing ? (
          <SupplementPlayer
            groupLabel={playing.group.groupLabel}
            supplement={playing.supplement}
            projectPath={projectPath}
            onClose={() => setPlaying(null)}
          />
        ) : null}
        {view.viewed ? <GroupViewer group={view.viewed} projectPath={projectPath} onClose={view.closeViewer} /> : null}
        {picker ? (
          <ProjectAssetPicker
            kind={picker.kind}
            entries={entries}
            projectPath={projectPath}
            onChoose={(asset) => {
              setPicker(null);
              floating.add(asset, picker.graph);
            }}
            onClose={() => setPicker(null)}
          />
        ) : null}
        {view.inspected ? (
          <AssetPromptInspector
            selection={view.inspected.selection}
            candidates={view.inspected.candidates}
            projectId={projectId}
            projectPath={projectPath}
            entries={entries}
            flashVersion={view.flash}
            regeneration={regeneration}
            onSubmitAgentInstruction={onSubmitAgentInstruction}
            onClose={view.closeInspector}
            onPromptSaved={({ path, file }) => {
              if (file && path === files.prompt?.path) prompt.set(file);
              onFilesChanged();
            }}
          />
        ) : null}
      </CanvasStage>
    </div>
  );
}

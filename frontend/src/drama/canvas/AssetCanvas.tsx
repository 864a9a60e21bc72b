import type { Node } from "@xyflow/react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  CanvasStage,
  itemVisibilityKey,
  readItemVisibility,
  useFlashHighlight,
  useMediaResize,
  viewportKey,
  VisibilityPicker,
  writeItemVisibility,
  type CanvasStageApi,
  type ItemKinds,
  type ItemVisibility,
  type VisibilityItem,
  type CanvasLayoutProps,
} from "../../canvas/frame";
import type { CanvasMediaRef, WorkspaceEntry } from "../../canvas/media";
import { usePendingRegeneration } from "../../canvas/inspector/usePendingRegeneration";
import type { DramaAssetModel } from "../assetModel";
import { AssetPromptInspector } from "../../canvas/inspector/AssetPromptInspector";
import type { InspectorSelection } from "../../canvas/inspector/promptSources";
import { assetNodeTypes } from "./AssetNodes";
import { changedVisibility } from "./assetGraph";
import { defaultVisibility } from "./assetLayout";
import { findFocusedAsset, navigationSafeView, type DramaAssetFocus } from "./assetFocus";
import { NarratorNode } from "./NarratorNode";
import { RenameStatusDialog } from "./RenameStatusDialog";
import { assetCardSelection, focusedAssetSelection, type AssetSelectionKind } from "./selections";
import { useAssetActions } from "./useAssetActions";
import { useAssetGraph, type DramaCanvasSupport } from "./useAssetGraph";

export type { DramaCanvasSupport } from "./useAssetGraph";
import type { PromptKind } from "../../canvas/inspector/promptSources";

const K = "agent.desktop.skillCanvas.assetCanvas";
const KINDS: ItemKinds[] = ["wardrobes", "characters", "scenes", "props"];

const nodeTypes = { ...assetNodeTypes, narrator: NarratorNode };

export interface AssetCanvasProps extends CanvasLayoutProps {
  projectId: string;
  projectPath: string;
  model: DramaAssetModel;
  /** The desktop's handlers and settings; without them the narrator and the inspector offer no actions. */
  support?: DramaCanvasSupport;
  /** The project's file listing, which tells when a regenerated file arrived. */
  entries: readonly WorkspaceEntry[];
  /** A request to show one asset; each new request key is carried out once. */
  dramaAssetFocus?: DramaAssetFocus | null;
  /** The canvas fills the window; the toolbar's control asks the desktop to change it. */
  onFilesChanged(): void;
}

export default function AssetCanvas(props: AssetCanvasProps) {
  return <Assets key={props.projectId} {...props} />;
}

function Assets({
  projectId,
  projectPath,
  model,
  support,
  entries,
  dramaAssetFocus,
  layoutExpanded,
  onLayoutExpandedChange,
  onFilesChanged,
}: AssetCanvasProps) {
  const { t } = useTranslation();
  const api = useRef<CanvasStageApi>(null);
  const scope = { id: projectId, path: projectPath };
  const storageKey = itemVisibilityKey(scope, "drama-assets");
  const known = useMemo(
    () =>
      Object.fromEntries(KINDS.map((kind) => [kind, new Set(model[kind].map((item) => item.id))])) as Record<
        ItemKinds,
        Set<string>
      >,
    [model],
  );
  const [chosen, setChosen] = useState<ItemVisibility | null>(null);
  const visible = useMemo(() => {
    const base = chosen ?? readItemVisibility(storageKey, known) ?? defaultVisibility(model);
    return Object.fromEntries(
      KINDS.map((kind) => [kind, base[kind].filter((id) => known[kind].has(id))]),
    ) as ItemVisibility;
  }, [chosen, known, model, storageKey]);
  const [panMode, setPanMode] = useState(true);
  const supportRef = useRef(support);
  supportRef.current = support;
  const hasHandlers = !!support?.handlers;
  const regeneration = usePendingRegeneration(entries);
  const [navigator, setNavigator] = useState<ItemKinds | null>(null);
  const [highlighted, flash] = useFlashHighlight();
  const nodesRef = useRef<Node[]>([]);
  const actions = useAssetActions(projectId, onFilesChanged);
  const [inspector, setInspector] = useState<{ selection: InspectorSelection; candidates: string[] } | null>(null);
  const resize = useMediaResize({ zoom: () => api.current?.zoom() ?? 0.5 });
  const wardrobeSources = useMemo(() => model.wardrobes.map((w) => w.sourcePath), [model.wardrobes]);

  // Highlights a node for a moment and, once it is drawn, moves the view onto it.
  const focusNode = (id: string, navigationSafe = false) => {
    flash(id);
    window.setTimeout(() => {
      const node = nodesRef.current.find((n) => n.id === id);
      if (!node || !api.current) return;
      const bounds = {
        x: node.position.x,
        y: node.position.y,
        width: node.measured?.width ?? node.width ?? 320,
        height: node.measured?.height ?? node.height ?? 180,
      };
      if (!navigationSafe) return api.current.centre(bounds, { duration: 360 });
      const view = navigationSafeView(api.current.size(), bounds, api.current.zoom());
      api.current.centre({ x: view.x, y: view.y, width: 0, height: 0 }, { zoom: view.zoom, duration: 360 });
    });
  };
  const focusRef = useRef(focusNode);
  focusRef.current = focusNode;

  const setVisible = (kind: ItemKinds, ids: string[]) => {
    const next = changedVisibility(model, visible, kind, ids);
    setChosen(next);
    writeItemVisibility(storageKey, next);
  };

  const opener =
    (
      name: string,
      kind: AssetSelectionKind,
      sourcePath: string,
      promptKind: PromptKind,
      references: Pick<InspectorSelection, "referenceMainImagePath" | "referenceImagePath"> = {},
    ) =>
    (media: CanvasMediaRef | null, label: string, emptyLabel?: "own") =>
      setInspector(
        assetCardSelection(
          { name, kind, sourcePath, promptKind, references },
          media,
          // An empty picture box opens the asset's definition, except the
          // character's other boxes, which keep their own name.
          media || emptyLabel === "own" ? label : t(`${K}.assetDefinition`),
          wardrobeSources,
        ),
      );

  const pickerItems = useMemo(
    () =>
      ({
        characters: model.characters.map((item) => ({ id: item.id, label: item.name })),
        ...Object.fromEntries(
          (["scenes", "props", "wardrobes"] as const).map((kind) => [
            kind,
            model[kind].map((item) => ({
              id: item.id,
              label: item.name,
              meta: item.meta,
              searchText: "characterName" in item ? item.characterName : "",
            })),
          ]),
        ),
      }) as Record<ItemKinds, VisibilityItem[]>,
    [model],
  );

  const { nodes, edges, startBounds } = useAssetGraph({
    model,
    visible,
    projectPath,
    resize,
    actions,
    highlighted,
    support,
    open: opener,
    focus: focusNode,
    onFilesChanged,
  });
  nodesRef.current = nodes;

  // A focus request shows only the asset it names; once its node is drawn the
  // inspector opens on it and the view moves clear of the panels.
  const handledFocus = useRef<number | null>(null);
  const [pendingFocus, setPendingFocus] = useState<{ id: string; open(): void } | null>(null);
  useEffect(() => {
    if (!dramaAssetFocus || handledFocus.current === dramaAssetFocus.requestKey) return;
    handledFocus.current = dramaAssetFocus.requestKey;
    const found = findFocusedAsset(model, dramaAssetFocus);
    if (!found) return;
    setNavigator(null);
    setChosen({
      characters: found.characterId ? [found.characterId] : found.kind === "characters" ? [found.id] : [],
      scenes: found.kind === "scenes" ? [found.id] : [],
      props: found.kind === "props" ? [found.id] : [],
      wardrobes: found.kind === "wardrobes" ? [found.id] : [],
    });
    const focused = focusedAssetSelection(model, found, dramaAssetFocus.mediaPath ?? "");
    setPendingFocus({
      id: found.id,
      open: () =>
        focused &&
        setInspector(
          assetCardSelection(
            focused.asset,
            focused.media,
            focused.labelKey ? t(`${K}.${focused.labelKey}`) : focused.label,
            wardrobeSources,
          ),
        ),
    });
  }, [dramaAssetFocus, model, t, wardrobeSources]);
  useEffect(() => {
    if (!pendingFocus || !nodes.some((node) => node.id === pendingFocus.id)) return;
    setPendingFocus(null);
    pendingFocus.open();
    focusRef.current(pendingFocus.id, true);
  }, [nodes, pendingFocus]);

  return (
    <div className="relative size-full" data-testid="drama-asset-canvas">
      <CanvasStage
        nodes={nodes}
        edges={edges}
        nodeTypes={nodeTypes}
        startBounds={startBounds}
        viewportKey={viewportKey(scope)}
        panMode={panMode}
        onPanModeChange={(on) => {
          setPanMode(on);
          if (on) setNavigator(null);
        }}
        onResetLayout={resize.resetSizes}
        layoutExpanded={layoutExpanded}
        onLayoutExpandedChange={onLayoutExpandedChange}
        toolbarLeading={
          <>
            {KINDS.map((kind) => (
              <VisibilityPicker
                key={kind}
                label={t(`${K}.${kind}`)}
                items={pickerItems[kind]}
                visible={visible[kind]}
                onChange={(ids) => setVisible(kind, ids)}
                onShown={(id) => focusNode(id)}
                open={navigator === kind}
                onOpenChange={(on) => setNavigator(on ? kind : null)}
                testId={`asset-navigator-${kind}`}
              />
            ))}
          </>
        }
        apiRef={api}
        testId="drama-asset-canvas-stage"
      >
        {inspector ? (
          <AssetPromptInspector
            selection={inspector.selection}
            candidates={inspector.candidates}
            projectId={projectId}
            projectPath={projectPath}
            entries={entries}
            regeneration={regeneration}
            onSubmitAgentInstruction={
              hasHandlers
                ? (text) => supportRef.current?.handlers?.onSubmitAgentInstruction(text) ?? Promise.resolve(false)
                : undefined
            }
            onClose={() => setInspector(null)}
            onPromptSaved={onFilesChanged}
          />
        ) : null}
      </CanvasStage>
      <RenameStatusDialog status={actions.renaming} onClose={actions.closeRenaming} />
    </div>
  );
}

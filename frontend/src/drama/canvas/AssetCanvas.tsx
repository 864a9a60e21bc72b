import type { Edge, Node } from "@xyflow/react";
import { useCallback, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { invokeCommand } from "../../bridge";
import {
  CanvasStage,
  itemVisibilityKey,
  readItemVisibility,
  useMediaResize,
  viewportKey,
  VisibilityPicker,
  writeItemVisibility,
  type CanvasStageApi,
  type ItemKinds,
  type ItemVisibility,
} from "../../shared/canvas/frame";
import { isImagePath, type CanvasMediaRef } from "../../shared/canvas/media";
import type { DramaAssetModel } from "../assetModel";
import { AssetPromptInspector } from "../inspector/AssetPromptInspector";
import type { InspectorSelection, PromptKind } from "../inspector/promptSources";
import { assetNodeTypes, type CharacterNodeData, type PlaceNodeData, type SectionNodeData } from "./AssetNodes";
import { CHARACTER_NODE, defaultVisibility, layoutAssets, PLACE_NODE, WARDROBE_NODE } from "./assetLayout";
import { runDramaCanvasAction } from "./runCanvasAction";
import { definitionCandidates } from "./selections";

const K = "agent.desktop.skillCanvas.assetCanvas";
const IMAGE_TYPES = ["png", "jpg", "jpeg", "webp", "gif", "avif"];
const KINDS: ItemKinds[] = ["wardrobes", "characters", "scenes", "props"];

export interface AssetCanvasProps {
  projectId: string;
  projectPath: string;
  model: DramaAssetModel;
  onFilesChanged(): void;
}

export default function AssetCanvas(props: AssetCanvasProps) {
  return <Assets key={props.projectId} {...props} />;
}

function Assets({ projectId, projectPath, model, onFilesChanged }: AssetCanvasProps) {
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
  const [busy, setBusy] = useState<string | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [inspector, setInspector] = useState<{ selection: InspectorSelection; candidates: string[] } | null>(null);
  const resize = useMediaResize({ zoom: () => api.current?.zoom() ?? 0.5 });

  const setVisible = (kind: ItemKinds, ids: string[]) => {
    const next = { ...visible, [kind]: ids };
    setChosen(next);
    writeItemVisibility(storageKey, next);
  };

  const run = useCallback(
    async (nodeId: string, title: string, action: string, payload: (selected: string) => Record<string, unknown>) => {
      const selected = await invokeCommand("pick_native_file", { title, fileTypes: IMAGE_TYPES }).catch(() => null);
      if (!selected || !isImagePath(selected)) return;
      setBusy(nodeId);
      setErrors((e) => ({ ...e, [nodeId]: "" }));
      try {
        await runDramaCanvasAction(projectId, action, payload(selected));
        onFilesChanged();
      } catch (error) {
        setErrors((e) => ({ ...e, [nodeId]: (error instanceof Error && error.message) || t(`${K}.actionFailed`) }));
      } finally {
        setBusy(null);
      }
    },
    [onFilesChanged, projectId, t],
  );

  const open = useCallback(
    (name: string, kind: "character" | "scene" | "prop" | "wardrobe", sourcePath: string, promptKind: PromptKind) =>
      (media: CanvasMediaRef | null, label: string) =>
        setInspector({
          selection: {
            id: `${kind}:${name}:${promptKind}`,
            assetName: name,
            media,
            mediaLabel: label,
            promptKind,
            promptEnabled: promptKind !== "character-voice",
            sourcePath,
          },
          candidates: definitionCandidates(
            kind,
            sourcePath,
            model.wardrobes.map((w) => w.sourcePath),
          ),
        }),
    [model.wardrobes],
  );

  const { nodes, edges, startBounds } = useMemo(() => {
    const layout = layoutAssets(model, {
      characters: new Set(visible.characters),
      scenes: new Set(visible.scenes),
      props: new Set(visible.props),
      wardrobes: new Set(visible.wardrobes),
    });
    const nodes: Node[] = [];
    const shared = (id: string) => ({
      projectPath,
      resize,
      sizes: resize.sizes,
      busy: busy === id,
      error: errors[id] ?? "",
      highlighted: false,
    });
    const section = (kind: ItemKinds, y: number, show: boolean) => {
      if (!show) return;
      const label = t(`${K}.${kind}`);
      const total = model[kind].length;
      const count =
        visible[kind].length < total
          ? ` · ${t(`${K}.visibleCount`, { count: visible[kind].length, total })}`
          : ` · ${total}`;
      nodes.push({
        id: `section:${kind}`,
        type: "section",
        position: { x: -48, y: y - 72 },
        data: {
          title: `${label}${count}`,
          empty: total === 0 ? t(`${K}.emptySection`, { label }) : "",
        } satisfies SectionNodeData,
        draggable: false,
      });
    };
    section("wardrobes", layout.rows.wardrobes, layout.wardrobes.length > 0);
    for (const { item, x, y } of layout.wardrobes) {
      nodes.push({
        id: item.id,
        type: "place",
        position: { x, y },
        width: WARDROBE_NODE.width,
        data: {
          ...shared(item.id),
          name: item.name,
          meta: item.meta,
          media: item.media,
          width: WARDROBE_NODE.width,
          height: WARDROBE_NODE.height,
          testId: "wardrobe-asset-node",
          onOpen: open(item.characterName || item.name, "wardrobe", item.sourcePath, "wardrobe-image"),
        } satisfies PlaceNodeData,
      });
    }
    section("characters", layout.rows.characters, model.characters.length === 0 || layout.characters.length > 0);
    for (const { item, x, y } of layout.characters) {
      const slots = [
        { slot: "main", label: t(`${K}.mainImage`), media: item.main, kind: "character-main" as const },
        {
          slot: "turnaround",
          label: t(`${K}.turnaroundImage`),
          media: item.turnaround,
          kind: "character-turnaround" as const,
        },
        { slot: "video", label: t(`${K}.referenceVideo`), media: item.video, kind: "character-video" as const },
        ...(item.voice
          ? [{ slot: "voice", label: t(`${K}.voice`), media: item.voice, kind: "character-voice" as const }]
          : []),
      ];
      nodes.push({
        id: item.id,
        type: "character",
        position: { x, y },
        width: CHARACTER_NODE.width,
        data: {
          ...shared(item.id),
          name: item.name,
          slots,
          onOpen: (media, label, slot) =>
            open(
              item.name,
              "character",
              item.sourcePath,
              slots.find((s) => s.slot === slot)?.kind ?? "character-main",
            )(media, label),
          onUploadMain: () =>
            void run(
              item.id,
              t(`${K}.pickCharacterMain`, { name: item.name }),
              "replace-character-main",
              (selectedPath) => ({
                assetId: item.id,
                sourceName: item.name,
                targetName: item.name,
                currentAssetPath: item.main?.path ?? "",
                selectedPath,
              }),
            ),
        } satisfies CharacterNodeData,
      });
    }
    for (const [kind, placed, y] of [
      ["scenes", layout.scenes, layout.rows.scenes],
      ["props", layout.props, layout.rows.props],
    ] as const) {
      section(kind, y, model[kind].length === 0 || placed.length > 0);
      for (const { item, x, y: top } of placed) {
        nodes.push({
          id: item.id,
          type: "place",
          position: { x, y: top },
          width: PLACE_NODE.width,
          data: {
            ...shared(item.id),
            name: item.name,
            meta: "",
            media: item.media,
            width: PLACE_NODE.width,
            height: PLACE_NODE.height,
            testId: "simple-asset-node",
            onOpen: open(
              item.name,
              kind === "scenes" ? "scene" : "prop",
              item.sourcePath,
              kind === "scenes" ? "scene-image" : "prop-image",
            ),
            onUpload: () =>
              void run(
                item.id,
                t(`${K}.pickAssetReference`, { name: item.name }),
                "replace-asset-image",
                (selectedPath) => ({
                  assetId: item.id,
                  assetKind: kind,
                  currentAssetPath: item.media?.path ?? item.path,
                  selectedPath,
                  targetName: item.name,
                }),
              ),
          } satisfies PlaceNodeData,
        });
      }
    }
    const edges: Edge[] = layout.wardrobes.flatMap(({ item }) => {
      const owner = layout.characters.find(({ item: c }) => [c.name, ...c.lookupNames].includes(item.characterName));
      return owner
        ? [
            {
              id: `${item.id}->${owner.item.id}`,
              source: item.id,
              target: owner.item.id,
              className: "drama-wardrobe-character-connector",
              style: { strokeDasharray: "6 4" },
            },
          ]
        : [];
    });
    const label =
      nodes.find((n) => n.type === "section" && n.id !== "section:wardrobes") ??
      nodes.find((n) => n.type === "section");
    const startBounds = label ? { x: label.position.x, y: label.position.y, width: 520, height: 70 } : null;
    return { nodes, edges, startBounds };
  }, [busy, errors, model, open, projectPath, resize, run, t, visible]);

  return (
    <div className="relative size-full" data-testid="drama-asset-canvas">
      <CanvasStage
        nodes={nodes}
        edges={edges}
        nodeTypes={assetNodeTypes}
        startBounds={startBounds}
        viewportKey={viewportKey(scope)}
        panMode={panMode}
        onPanModeChange={setPanMode}
        onResetLayout={resize.resetSizes}
        toolbarLeading={
          <>
            {KINDS.map((kind) => (
              <VisibilityPicker
                key={kind}
                label={t(`${K}.${kind}`)}
                items={model[kind].map((item) => ({
                  id: item.id,
                  label: item.name,
                  meta: "meta" in item ? item.meta : undefined,
                }))}
                visible={visible[kind]}
                onChange={(ids) => setVisible(kind, ids)}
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
            onClose={() => setInspector(null)}
            onPromptSaved={onFilesChanged}
          />
        ) : null}
      </CanvasStage>
    </div>
  );
}

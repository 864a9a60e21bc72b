import type { Edge, Node } from "@xyflow/react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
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
  type VisibilityItem,
} from "../../shared/canvas/frame";
import {
  isAudioPath,
  isImagePath,
  mediaRefOf,
  type CanvasMediaRef,
  type WorkspaceEntry,
} from "../../shared/canvas/media";
import { usePendingRegeneration } from "../../shared/canvas/inspector/usePendingRegeneration";
import { fileNameOf, normalizePath } from "../../shared/canvas/names";
import { isNarratorName, type DramaAssetModel, type DramaCharacter } from "../assetModel";
import type { DramaWorkspaceHandlers } from "../handlers";
import type { DramaProjectConfig } from "../model/projectConfig";
import { narratorPromptOrDefault } from "../panel/settingsDraft";
import { AssetPromptInspector } from "../../shared/canvas/inspector/AssetPromptInspector";
import type { InspectorSelection, PromptKind } from "../../shared/canvas/inspector/promptSources";
import { assetNodeTypes, type CharacterNodeData, type PlaceNodeData, type SectionNodeData } from "./AssetNodes";
import { CHARACTER_NODE, defaultVisibility, layoutAssets, PLACE_NODE, WARDROBE_NODE } from "./assetLayout";
import { findFocusedAsset, navigationSafeView, type DramaAssetFocus, type FocusedAsset } from "./assetFocus";
import { NarratorNode, NARRATOR_NODE, type NarratorNodeData } from "./NarratorNode";
import { RenameStatusDialog, type RenameStatus } from "./RenameStatusDialog";
import { runDramaCanvasAction } from "./runCanvasAction";
import { definitionCandidates } from "./selections";

const K = "agent.desktop.skillCanvas.assetCanvas";
const IMAGE_TYPES = ["png", "jpg", "jpeg", "webp", "gif", "avif"];
const AUDIO_TYPES = ["wav", "mp3", "m4a", "aac", "flac", "ogg"];
const KINDS: ItemKinds[] = ["wardrobes", "characters", "scenes", "props"];

const FOCUS_HIGHLIGHT_MS = 1800;

const isNarrator = (character: DramaCharacter) =>
  character.voiceOnlyNarrator || [character.name, ...character.lookupNames].some(isNarratorName);

const nodeTypes = { ...assetNodeTypes, narrator: NarratorNode };

const countOf = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

interface Replacement {
  nodeId: string;
  slot: string;
  action: string;
  role: CanvasMediaRef["role"];
  label: string;
  /** The path shown before; a newer listing of another path drops the replacement. */
  currentPath: string;
}

export interface DramaCanvasSupport {
  projectConfig: DramaProjectConfig;
  memberRegion: "CN" | "EN" | null;
  handlers?: Pick<
    DramaWorkspaceHandlers,
    "onGenerateNarratorVoice" | "onRunDramaCanvasAction" | "onSaveProjectConfig" | "onSubmitAgentInstruction"
  >;
}

export interface AssetCanvasProps {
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
  layoutExpanded?: boolean;
  onLayoutExpandedChange?(expanded: boolean): void;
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
  const narratorRef = useRef(support);
  narratorRef.current = support;
  const narratorConfig = support?.projectConfig;
  const memberRegion = support?.memberRegion ?? null;
  const hasHandlers = !!support?.handlers;
  const regeneration = usePendingRegeneration(entries);
  const [navigator, setNavigator] = useState<ItemKinds | null>(null);
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const nodesRef = useRef<Node[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [replaced, setReplaced] = useState<Record<string, { base: string; media: CanvasMediaRef }>>({});
  const [renamed, setRenamed] = useState<Record<string, { base: string; name: string }>>({});
  const [renaming, setRenaming] = useState<RenameStatus | null>(null);
  const [inspector, setInspector] = useState<{ selection: InspectorSelection; candidates: string[] } | null>(null);
  const resize = useMediaResize({ zoom: () => api.current?.zoom() ?? 0.5 });

  // Highlights a node for a moment and, once it is drawn, moves the view onto it.
  const highlightTimer = useRef<number | undefined>(undefined);
  const focusNode = (id: string, navigationSafe = false) => {
    setHighlighted(id);
    window.clearTimeout(highlightTimer.current);
    highlightTimer.current = window.setTimeout(() => setHighlighted(null), FOCUS_HIGHLIGHT_MS);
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
  useEffect(() => () => window.clearTimeout(highlightTimer.current), []);

  const setVisible = (kind: ItemKinds, ids: string[]) => {
    const next = { ...visible, [kind]: ids };
    setChosen(next);
    writeItemVisibility(storageKey, next);
  };

  // An action of one node: its spinner, and its first error shown on it.
  const act = useCallback(
    async (nodeId: string, work: () => Promise<void>) => {
      setBusy(nodeId);
      setErrors((e) => ({ ...e, [nodeId]: "" }));
      try {
        await work();
        onFilesChanged();
      } catch (error) {
        setErrors((e) => ({ ...e, [nodeId]: (error instanceof Error && error.message) || t(`${K}.actionFailed`) }));
      } finally {
        setBusy(null);
      }
    },
    [onFilesChanged, t],
  );

  // Replaces one media file of a node with a file the user picks; the node
  // shows the new file at once, before the project listing catches up.
  const replace = useCallback(
    async (request: Replacement, title: string, payload: (selected: string) => Record<string, unknown>) => {
      const audio = request.role === "voice";
      const selected = await invokeCommand("pick_native_file", {
        title,
        fileTypes: audio ? AUDIO_TYPES : IMAGE_TYPES,
      }).catch(() => null);
      if (!selected || !(audio ? isAudioPath(selected) : isImagePath(selected))) return;
      await act(request.nodeId, async () => {
        const result = await runDramaCanvasAction(projectId, request.action, payload(selected));
        const path = result.assetPaths?.find((p) => typeof p === "string" && p !== "") ?? selected;
        setReplaced((all) => ({
          ...all,
          [`${request.nodeId}:${request.slot}`]: {
            base: request.currentPath,
            media: {
              ...mediaRefOf({ name: fileNameOf(path), path, isDir: false }, request.role, request.label),
              cacheVersion: String(Date.now()),
            },
          },
        }));
      });
    },
    [act, projectId],
  );

  const rename = useCallback(
    (item: { id: string; name: string }, shownName: string, newName: string) => {
      setRenaming({ from: shownName, to: newName, state: "running", scanned: 0, files: 0 });
      void act(item.id, async () => {
        try {
          const result = await runDramaCanvasAction(projectId, "rename-character", {
            assetId: item.id,
            sourceName: item.name,
            targetName: shownName,
            newTargetName: newName,
          });
          setRenamed((all) => ({ ...all, [item.id]: { base: item.name, name: newName } }));
          setRenaming({
            from: shownName,
            to: newName,
            state: "done",
            scanned: countOf(result.scannedFiles),
            files: countOf(result.updatedFiles),
          });
        } catch (error) {
          setRenaming((r) => (r ? { ...r, state: "failed" } : r));
          throw error;
        }
      });
    },
    [act, projectId],
  );

  const open = useCallback(
    (
      name: string,
      kind: "character" | "scene" | "prop" | "wardrobe",
      sourcePath: string,
      promptKind: PromptKind,
      references: Pick<InspectorSelection, "referenceMainImagePath" | "referenceImagePath"> = {},
    ) =>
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
            ...references,
          },
          candidates: definitionCandidates(
            kind,
            sourcePath,
            model.wardrobes.map((w) => w.sourcePath),
          ),
        }),
    [model.wardrobes],
  );

  const pickerItems = useMemo(
    () =>
      ({
        characters: model.characters.map((item) => ({ id: item.id, label: item.name, searchText: item.name })),
        ...Object.fromEntries(
          (["scenes", "props", "wardrobes"] as const).map((kind) => [
            kind,
            model[kind].map((item) => ({
              id: item.id,
              label: item.name,
              meta: item.meta,
              searchText: [item.name, "characterName" in item ? item.characterName : "", item.meta].join("\n"),
            })),
          ]),
        ),
      }) as Record<ItemKinds, VisibilityItem[]>,
    [model],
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
      highlighted: highlighted === id,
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
        initialHeight: WARDROBE_NODE.height,
        data: {
          ...shared(item.id),
          name: item.name,
          meta: item.meta,
          media: item.media,
          width: WARDROBE_NODE.width,
          height: WARDROBE_NODE.height,
          testId: "wardrobe-asset-node",
          onOpen: open(item.characterName || item.name, "wardrobe", item.sourcePath, "wardrobe-image", {
            referenceImagePath: item.referenceImagePath,
          }),
        } satisfies PlaceNodeData,
      });
    }
    section("characters", layout.rows.characters, model.characters.length === 0 || layout.characters.length > 0);
    const shown = (nodeId: string, slot: string, media: CanvasMediaRef | null) => {
      const local = replaced[`${nodeId}:${slot}`];
      return local && local.base === (media?.path ?? "") ? local.media : media;
    };
    const commentary = narratorConfig?.narrativeMode === "commentary" ? narratorConfig : null;
    // The desktop hands new handler objects on every render; the nodes call the latest.
    const handlers = hasHandlers ? () => narratorRef.current?.handlers : null;
    const voiceCandidates = model.characters
      .filter((c) => c.sourcePath && !isNarrator(c))
      .map((c) => ({ name: c.name, hasVoice: !!c.voice }));
    for (const { item, x, y } of layout.characters) {
      if (commentary && isNarrator(item)) {
        nodes.push({
          id: item.id,
          type: "narrator",
          position: { x, y },
          width: NARRATOR_NODE.width,
          initialHeight: NARRATOR_NODE.height,
          data: {
            name: item.name,
            projectPath,
            voice: item.voice,
            sourceKind: item.voiceSourceKind,
            sourceCharacter: item.voiceSourceCharacter,
            prompt: narratorPromptOrDefault(commentary.narratorVoicePrompt || item.voicePrompt),
            candidates: voiceCandidates,
            highlighted: highlighted === item.id,
            onFocus: () => focusNode(item.id),
            onGenerate: handlers
              ? async (prompt) => {
                  const config = { ...commentary, narrativeMode: "commentary" as const };
                  const latest = handlers();
                  if (!latest) return;
                  if (!(await latest.onSaveProjectConfig({ ...config, narratorVoicePrompt: prompt })))
                    throw new Error(t("agent.desktop.dramaWorkspace.configSaveFailed", { error: "" }));
                  await latest.onGenerateNarratorVoice(prompt);
                  onFilesChanged();
                }
              : undefined,
            onBind: handlers
              ? async (sourceCharacter) => {
                  await handlers()?.onRunDramaCanvasAction({
                    action: "bind-narrator-character-voice",
                    payload: {
                      sourceCharacter,
                      ...(memberRegion ? { memberRegion } : {}),
                    },
                  });
                  onFilesChanged();
                }
              : undefined,
          } satisfies NarratorNodeData,
        });
        continue;
      }
      const local = renamed[item.id];
      const name = local && local.base === item.name ? local.name : item.name;
      const main = shown(item.id, "main", item.main);
      const turnaround = shown(item.id, "turnaround", item.turnaround);
      const voice = shown(item.id, "voice", item.voice);
      const slots = [
        { slot: "main", label: t(`${K}.mainImage`), media: main, kind: "character-main" as const },
        {
          slot: "turnaround",
          label: t(`${K}.turnaroundImage`),
          media: turnaround,
          kind: "character-turnaround" as const,
        },
        { slot: "video", label: t(`${K}.referenceVideo`), media: item.video, kind: "character-video" as const },
        ...(voice ? [{ slot: "voice", label: t(`${K}.voice`), media: voice, kind: "character-voice" as const }] : []),
      ];
      const openSlot = (media: CanvasMediaRef | null, label: string, slot: string) =>
        open(name, "character", item.sourcePath, slots.find((s) => s.slot === slot)?.kind ?? "character-main", {
          referenceMainImagePath: main?.path,
        })(media, label);
      const names = { assetId: item.id, sourceName: item.name, targetName: name };
      const replaceImage = (slot: "main" | "turnaround", media: CanvasMediaRef | null) => {
        const main = slot === "main";
        void replace(
          {
            nodeId: item.id,
            slot,
            action: main ? "replace-character-main" : "replace-character-turnaround",
            role: main ? "image" : "turnaround",
            label: t(`${K}.${main ? "mainImage" : "turnaroundImage"}`),
            currentPath: media?.path ?? "",
          },
          t(`${K}.${main ? "pickCharacterMain" : "pickCharacterTurnaround"}`, { name }),
          (selectedPath) => ({ ...names, currentAssetPath: media?.path ?? "", selectedPath }),
        );
      };
      nodes.push({
        id: item.id,
        type: "character",
        position: { x, y },
        width: CHARACTER_NODE.width,
        initialHeight: CHARACTER_NODE.height,
        data: {
          ...shared(item.id),
          name,
          slots,
          onOpen: openSlot,
          onOpenMain: main ? () => openSlot(main, t(`${K}.mainImage`), "main") : undefined,
          onRename: (newName) => rename(item, name, newName),
          onUploadMain: () => replaceImage("main", main),
          onUploadTurnaround: () => replaceImage("turnaround", turnaround),
          onUploadAudio: () =>
            void replace(
              {
                nodeId: item.id,
                slot: "voice",
                action: "replace-character-audio",
                role: "voice",
                label: t(`${K}.voice`),
                currentPath: item.voice?.path ?? "",
              },
              t(`${K}.pickCharacterAudio`, { name }),
              (selectedPath) => ({ ...names, selectedPath }),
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
          initialHeight: PLACE_NODE.height,
          data: {
            ...shared(item.id),
            name: item.name,
            meta: "",
            media: shown(item.id, "image", item.media),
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
              void replace(
                {
                  nodeId: item.id,
                  slot: "image",
                  action: "replace-asset-image",
                  role: "image",
                  label: item.name,
                  currentPath: item.media?.path ?? "",
                },
                t(`${K}.pickAssetReference`, { name: item.name }),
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
    nodesRef.current = nodes;
    return { nodes, edges, startBounds };
  }, [
    busy,
    errors,
    hasHandlers,
    highlighted,
    memberRegion,
    model,
    narratorConfig,
    onFilesChanged,
    open,
    projectPath,
    rename,
    renamed,
    replace,
    replaced,
    resize,
    t,
    visible,
  ]);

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
    setPendingFocus({ id: found.id, open: () => openFocused(found, dramaAssetFocus.mediaPath ?? "") });
    // openFocused reads the current model; the request key alone decides when this runs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [dramaAssetFocus, model]);
  useEffect(() => {
    if (!pendingFocus || !nodes.some((node) => node.id === pendingFocus.id)) return;
    setPendingFocus(null);
    pendingFocus.open();
    focusNode(pendingFocus.id, true);
  }, [nodes, pendingFocus]);

  const openFocused = (found: FocusedAsset, mediaPath: string) => {
    const same = (media: CanvasMediaRef | null) =>
      !!media && normalizePath(media.path).toLowerCase() === normalizePath(mediaPath).toLowerCase();
    if (found.kind === "characters") {
      const item = model.characters.find((c) => c.id === found.id);
      if (!item) return;
      const choices = [
        [item.main, "mainImage", "character-main"],
        [item.turnaround, "turnaroundImage", "character-turnaround"],
        [item.video, "referenceVideo", "character-video"],
        [item.voice, "voice", "character-voice"],
        [item.fallbackMedia, "mainImage", "character-main"],
      ] as const;
      const [media, label, kind] = choices.find(([m]) => same(m)) ??
        choices.find(([m]) => m) ?? [null, "assetDefinition", "character-main"];
      open(item.name, "character", item.sourcePath, kind, { referenceMainImagePath: item.main?.path })(
        media,
        t(`${K}.${label}`),
      );
      return;
    }
    const item = model[found.kind].find((a) => a.id === found.id);
    if (!item) return;
    const kind = found.kind === "scenes" ? "scene" : found.kind === "props" ? "prop" : "wardrobe";
    const name = "characterName" in item && item.characterName ? item.characterName : item.name;
    const references = "referenceImagePath" in item ? { referenceImagePath: item.referenceImagePath } : {};
    open(
      name,
      kind,
      item.sourcePath,
      `${kind}-image`,
      references,
    )(item.media, item.media ? item.name : t(`${K}.assetDefinition`));
  };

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
            regeneration={regeneration}
            onSubmitAgentInstruction={
              hasHandlers
                ? (text) => narratorRef.current?.handlers?.onSubmitAgentInstruction(text) ?? Promise.resolve(false)
                : undefined
            }
            onClose={() => setInspector(null)}
            onPromptSaved={onFilesChanged}
          />
        ) : null}
      </CanvasStage>
      <RenameStatusDialog status={renaming} onClose={() => setRenaming(null)} />
    </div>
  );
}

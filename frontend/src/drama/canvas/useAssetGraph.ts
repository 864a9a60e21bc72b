// The asset canvas's cards with what each shows and does: the media and
// actions of a character, the narrator's voice, the scene, prop and wardrobe
// pictures, laid out by the asset graph.
import { useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import type { ItemVisibility, MediaResize } from "../../canvas/frame";
import type { CanvasMediaRef } from "../../canvas/media";
import type { InspectorSelection, PromptKind } from "../../canvas/inspector/promptSources";
import { isNarratorName, type DramaAssetModel, type DramaCharacter } from "../assetModel";
import type { DramaWorkspaceHandlers } from "../handlers";
import type { DramaProjectConfig } from "../model/projectConfig";
import { narratorPromptOrDefault } from "../panel/settingsDraft";
import type { CharacterNodeData, PlaceNodeData } from "./AssetNodes";
import { buildAssetGraph, type AssetGraph } from "./assetGraph";
import { PLACE_NODE, WARDROBE_NODE } from "./assetLayout";
import type { NarratorNodeData } from "./NarratorNode";
import type { AssetSelectionKind } from "./selections";
import type { useAssetActions } from "./useAssetActions";

const K = "agent.desktop.skillCanvas.assetCanvas";

export interface DramaCanvasSupport {
  projectConfig: DramaProjectConfig;
  memberRegion: "CN" | "EN" | null;
  handlers?: Pick<
    DramaWorkspaceHandlers,
    "onGenerateNarratorVoice" | "onRunDramaCanvasAction" | "onSaveProjectConfig" | "onSubmitAgentInstruction"
  >;
}

/** Opens the inspector on one media of an asset. */
export type OpenAsset = (
  name: string,
  kind: AssetSelectionKind,
  sourcePath: string,
  promptKind: PromptKind,
  references?: Pick<InspectorSelection, "referenceMainImagePath" | "referenceImagePath">,
) => (media: CanvasMediaRef | null, label: string, emptyLabel?: "own") => void;

export const isNarrator = (character: DramaCharacter) =>
  character.voiceOnlyNarrator || [character.name, ...character.lookupNames].some(isNarratorName);

export function useAssetGraph(input: {
  model: DramaAssetModel;
  visible: ItemVisibility;
  projectPath: string;
  resize: MediaResize;
  actions: ReturnType<typeof useAssetActions>;
  highlighted: string | null;
  support: DramaCanvasSupport | undefined;
  open: OpenAsset;
  focus(id: string): void;
  onFilesChanged(): void;
}): AssetGraph {
  const { t } = useTranslation();
  const { model, visible, projectPath, resize, actions, highlighted, onFilesChanged } = input;
  // The desktop and the canvas hand new functions on every render; the cards call the latest.
  const supportRef = useRef(input.support);
  supportRef.current = input.support;
  const openRef = useRef(input.open);
  openRef.current = input.open;
  const focusRef = useRef(input.focus);
  focusRef.current = input.focus;
  const narratorConfig = input.support?.projectConfig;
  const memberRegion = input.support?.memberRegion ?? null;
  const hasHandlers = !!input.support?.handlers;
  return useMemo(() => {
    const open: OpenAsset = (...args) => openRef.current(...args);
    const focus = (id: string) => focusRef.current(id);
    const shared = (id: string) => ({
      projectPath,
      resize,
      sizes: resize.sizes,
      busy: actions.busy === id,
      error: actions.errors[id] ?? "",
      highlighted: highlighted === id,
    });
    const commentary = narratorConfig?.narrativeMode === "commentary" ? narratorConfig : null;
    // The desktop hands new handler objects on every render; the nodes call the latest.
    const handlers = hasHandlers ? () => supportRef.current?.handlers : null;
    const voiceCandidates = model.characters
      .filter((c) => c.sourcePath && !isNarrator(c))
      .map((c) => ({ name: c.name, hasVoice: !!c.voice }));
    const graph = buildAssetGraph({
      model,
      visible,
      isNarratorNode: (item) => commentary !== null && isNarrator(item),
      sectionText: (kind, shown, total) => {
        const label = t(`${K}.${kind}`);
        const count = shown < total ? ` · ${t(`${K}.visibleCount`, { count: shown, total })}` : ` · ${total}`;
        return { title: `${label}${count}`, empty: total === 0 ? t(`${K}.emptySection`, { label }) : "" };
      },
      wardrobeData: (item) =>
        ({
          ...shared(item.id),
          name: item.name,
          meta: item.meta,
          media: item.media,
          width: WARDROBE_NODE.width,
          height: WARDROBE_NODE.height,
          testId: "wardrobe-asset-node",
          onOpen: (media, label) =>
            open(item.characterName || item.name, "wardrobe", item.sourcePath, "wardrobe-image", {
              referenceImagePath: item.referenceImagePath,
            })(media, label),
        }) satisfies PlaceNodeData,
      narratorData: (item) =>
        ({
          name: item.name,
          projectPath,
          voice: item.voice,
          sourceKind: item.voiceSourceKind,
          sourceCharacter: item.voiceSourceCharacter,
          prompt: narratorPromptOrDefault(commentary?.narratorVoicePrompt || item.voicePrompt),
          candidates: voiceCandidates,
          highlighted: highlighted === item.id,
          onFocus: () => focus(item.id),
          onGenerate: handlers
            ? async (prompt) => {
                const latest = handlers();
                if (!latest || !commentary) return;
                const config = { ...commentary, narrativeMode: "commentary" as const, narratorVoicePrompt: prompt };
                // Only what the narrator card changed goes into the file.
                if ((await latest.onSaveProjectConfig(config, ["narrativeMode", "narratorVoicePrompt"])) !== true)
                  throw new Error(t("agent.desktop.dramaWorkspace.configSaveFailed", { error: "" }));
                await latest.onGenerateNarratorVoice(prompt);
                onFilesChanged();
              }
            : undefined,
          onBind: handlers
            ? async (sourceCharacter) => {
                await handlers()?.onRunDramaCanvasAction({
                  action: "bind-narrator-character-voice",
                  payload: { sourceCharacter, ...(memberRegion ? { memberRegion } : {}) },
                });
                onFilesChanged();
              }
            : undefined,
        }) satisfies NarratorNodeData,
      characterData: (item) => {
        const name = actions.shownName(item);
        const main = actions.shownMedia(item.id, "main", item.main);
        const turnaround = actions.shownMedia(item.id, "turnaround", item.turnaround);
        const voice = actions.shownMedia(item.id, "voice", item.voice);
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
        const openSlot = (media: CanvasMediaRef | null, label: string, slot: string) => {
          // An empty main box opens the definition; the others their own empty slot.
          open(name, "character", item.sourcePath, slots.find((s) => s.slot === slot)?.kind ?? "character-main", {
            referenceMainImagePath: main?.path,
          })(media, label, slot === "main" ? undefined : "own");
        };
        const names = { assetId: item.id, sourceName: item.name, targetName: name };
        const replaceImage = (slot: "main" | "turnaround", media: CanvasMediaRef | null) => {
          const isMain = slot === "main";
          void actions.replace(
            {
              nodeId: item.id,
              slot,
              action: isMain ? "replace-character-main" : "replace-character-turnaround",
              role: isMain ? "image" : "turnaround",
              label: t(`${K}.${isMain ? "mainImage" : "turnaroundImage"}`),
              currentPath: media?.path ?? "",
            },
            t(`${K}.${isMain ? "pickCharacterMain" : "pickCharacterTurnaround"}`, { name }),
            (selectedPath) => ({ ...names, currentAssetPath: media?.path ?? "", selectedPath }),
          );
        };
        return {
          ...shared(item.id),
          name,
          slots,
          onFocus: () => focus(item.id),
          onOpen: openSlot,
          onOpenMain: main ? () => openSlot(main, t(`${K}.mainImage`), "main") : undefined,
          onRename: (newName) => actions.rename(item, name, newName),
          onUploadMain: () => replaceImage("main", main),
          onUploadTurnaround: () => replaceImage("turnaround", turnaround),
          onUploadAudio: () =>
            void actions.replace(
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
        } satisfies CharacterNodeData;
      },
      placeData: (item, kind) =>
        ({
          ...shared(item.id),
          name: item.name,
          meta: "",
          media: actions.shownMedia(item.id, "image", item.media),
          width: PLACE_NODE.width,
          height: PLACE_NODE.height,
          testId: "simple-asset-node",
          onOpen: (media, label) =>
            open(
              item.name,
              kind === "scenes" ? "scene" : "prop",
              item.sourcePath,
              kind === "scenes" ? "scene-image" : "prop-image",
            )(media, label),
          onUpload: () =>
            void actions.replace(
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
        }) satisfies PlaceNodeData,
    });
    return graph;
  }, [
    actions,
    hasHandlers,
    highlighted,
    memberRegion,
    model,
    narratorConfig,
    onFilesChanged,
    projectPath,
    resize,
    t,
    visible,
  ]);
}

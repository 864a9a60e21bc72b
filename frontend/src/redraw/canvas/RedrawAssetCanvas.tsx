// The redraw asset canvas: every target asset by section, with navigators
// that choose which are shown.
import { useCallback, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Node } from "@xyflow/react";
import type { WorkspaceEntry } from "../../bridge";
import {
  CanvasStage,
  useFlashHighlight,
  type CanvasStageApi,
  type NodeSize,
  type CanvasLayoutProps,
} from "../../canvas/frame";
import { AssetPromptInspector } from "../../canvas/inspector/AssetPromptInspector";
import { usePendingRegeneration } from "../../canvas/inspector/usePendingRegeneration";
import type { CanvasMediaRef } from "../../canvas/media";
import { readStored, writeStored } from "../../shared/lib/storage";
import { keepClear } from "../../shared/ui/clearCorner";
import { useKeepInWindow } from "../../shared/ui/useKeepInWindow";
import {
  assetVisibilityKey,
  navigatorMatches,
  readAssetVisibility,
  redrawNavigatorSections,
  storedAssetVisibility,
  visibleRedrawAssets,
  wardrobeCharacterLinks,
  type RedrawAssetVisibility,
} from "./model/assetCanvasSupport";
import { layoutRedrawAssets } from "./model/assetLayout";
import { measuredHeights } from "./model/measured";
import type { RedrawAsset, RedrawAssetModel, RedrawAssetSection } from "./model/assetModel";
import { redrawAssetSelection, redrawPromptCandidates, type RedrawMediaRole } from "./model/inspectorSelections";
import { sourceNoteOf, type RedrawSourceNote } from "./model/sourceNotes";
import { RenameStatusDialog } from "./asset/RenameStatusDialog";
import { RedrawAssetNode, RedrawSectionNode } from "./RedrawAssetNode";
import type { RenameStatus } from "../../canvas/renameStatus";
import type { RunRedrawAction } from "./useRedrawAction";

const K = "agent.desktop.skillCanvas";
const MEDIA_LABELS = {
  main: "mainImage",
  turnaround: "turnaroundImage",
  video: "referenceVideo",
  voice: "voice",
} as const;
const nodeTypes = { redrawAsset: RedrawAssetNode, redrawSection: RedrawSectionNode };
// Wardrobes carry no notes of their own; the registers speak of characters, scenes and props.
const kindOf = (asset: RedrawAsset) => (asset.kind === "wardrobes" ? "characters" : asset.kind);

export function RedrawAssetCanvas({
  scope,
  model,
  sourceNotes,
  projectId,
  projectPath,
  entries,
  wardrobeFiles,
  runAction,
  onSubmitAgentInstruction,
  onFilesChanged,
  layoutExpanded,
  onLayoutExpandedChange,
}: CanvasLayoutProps & {
  scope: string;
  model: RedrawAssetModel;
  /** What the workflow's registers say about each asset in the source film. */
  sourceNotes: ReadonlyMap<string, RedrawSourceNote>;
  projectId: string;
  projectPath: string;
  /** The whole project listing: prompts may lie in any of its files. */
  entries: readonly WorkspaceEntry[];
  wardrobeFiles: readonly string[];
  runAction: RunRedrawAction | null;
  onSubmitAgentInstruction?(text: string): Promise<boolean>;
  onFilesChanged(): void;
}) {
  const { t } = useTranslation();
  const key = assetVisibilityKey(scope);
  const [stored, setStored] = useState(() => readStored(key));
  const visibility = useMemo(() => readAssetVisibility(stored, model), [stored, model]);
  const visible = useMemo(() => visibleRedrawAssets(model, visibility), [model, visibility]);
  const links = useMemo(() => wardrobeCharacterLinks(model), [model]);
  const [sizes, setSizes] = useState<Readonly<Record<string, NodeSize>>>({});
  const layout = useMemo(
    () => layoutRedrawAssets(model, visible, links, measuredHeights(sizes)),
    [model, visible, links, sizes],
  );
  const [panMode, setPanMode] = useState(true);
  const [openNavigator, setOpenNavigator] = useState<RedrawAssetSection | null>(null);
  const [highlight, flash] = useFlashHighlight();
  // Kept here, not in the node: a rename gives the character a new id, so its node is made anew.
  const [renameStatus, setRenameStatus] = useState<RenameStatus | null>(null);
  const api = useRef<CanvasStageApi>(null);
  const regeneration = usePendingRegeneration(entries);
  // The listing is taken when the inspector opens, so a new listing does not
  // reload an open editor; its label follows the interface language.
  const [opened, setOpened] = useState<{
    asset: RedrawAsset;
    role: RedrawMediaRole;
    media: CanvasMediaRef | null;
    listing: string[];
  } | null>(null);
  const entriesRef = useRef(entries);
  entriesRef.current = entries;
  const openInspector = useCallback((asset: RedrawAsset, role: RedrawMediaRole, media: CanvasMediaRef | null) => {
    const listing = entriesRef.current.filter((entry) => !entry.isDir).map((entry) => entry.path);
    setOpened({ asset, role, media, listing });
  }, []);
  const inspector = useMemo(() => {
    if (!opened) return null;
    const { asset, role, media, listing } = opened;
    const ownerId = asset.kind === "wardrobes" ? links.get(asset.id) : undefined;
    const owner = ownerId ? model.characters.find((character) => character.id === ownerId) : undefined;
    // The model names what the media is ("转绘主图"); a replaced picture has no name of its own yet.
    const label =
      media?.label || (role === "target" ? (media?.name ?? "") : t(`${K}.assetCanvas.${MEDIA_LABELS[role]}`));
    const selection = redrawAssetSelection(asset, role, media, label, owner);
    return { selection, candidates: redrawPromptCandidates(selection, listing, wardrobeFiles) };
  }, [opened, links, model.characters, wardrobeFiles, t]);

  const all = useMemo(
    () =>
      Object.fromEntries(
        Object.values(model)
          .flat()
          .map((a) => [a.id, a]),
      ),
    [model],
  );
  const nodes = useMemo<Node[]>(
    () => [
      ...layout.labels.map((label) => ({
        id: label.id,
        type: "redrawSection",
        position: { x: label.x, y: label.y },
        draggable: false,
        data: {
          title: t(`${K}.redrawAssetCanvas.${label.section}`),
          total: model[label.section].length,
          shown: visible[label.section].length,
          empty: label.empty,
        },
      })),
      ...layout.assets.map((placed) => ({
        id: placed.id,
        type: "redrawAsset",
        position: { x: placed.x, y: placed.y },
        data: {
          asset: all[placed.id],
          projectPath,
          runAction,
          highlighted: highlight === placed.id,
          note: sourceNoteOf(sourceNotes, kindOf(all[placed.id]), [
            all[placed.id].sourceName,
            all[placed.id].name,
            all[placed.id].targetName,
          ]),
          onOpenInspector: openInspector,
          onRenameStatus: setRenameStatus,
        },
      })),
    ],
    [layout, model, visible, all, sourceNotes, projectPath, runAction, highlight, openInspector, t],
  );
  const edges = useMemo(
    () =>
      visible.wardrobes.flatMap((wardrobe) => {
        const character = links.get(wardrobe.id);
        return character && visible.characters.some((c) => c.id === character)
          ? [{ id: `wardrobe:${wardrobe.id}`, source: wardrobe.id, target: character }]
          : [];
      }),
    [visible, links],
  );
  const start = layout.labels.find((l) => l.section === "characters") ?? layout.labels[0] ?? null;

  const change = (next: RedrawAssetVisibility, focus?: string) => {
    const text = storedAssetVisibility(next);
    writeStored(key, text);
    setStored(text);
    if (focus) {
      // Centre once the node is laid out.
      requestAnimationFrame(() => {
        const placed = layoutRedrawAssets(
          model,
          visibleRedrawAssets(model, next),
          links,
          measuredHeights(sizes),
        ).assets.find((a) => a.id === focus);
        if (placed) api.current?.centre(placed, { duration: 360 });
        flash(focus);
      });
    }
  };

  return (
    <CanvasStage
      nodes={nodes}
      edges={edges}
      nodeTypes={nodeTypes}
      startBounds={start}
      viewportKey={`mirevak.skillCanvas.redrawAssetViewport.v1:${scope}`}
      panMode={panMode}
      onPanModeChange={setPanMode}
      onMeasured={setSizes}
      onResetLayout={() => setOpenNavigator(null)}
      layoutExpanded={layoutExpanded}
      onLayoutExpandedChange={onLayoutExpandedChange}
      apiRef={api}
      testId="redraw-asset-canvas"
      toolbarLeading={
        <Navigators
          model={model}
          visibility={visibility}
          onChange={change}
          open={openNavigator}
          onOpenChange={setOpenNavigator}
        />
      }
    >
      {inspector ? (
        <AssetPromptInspector
          selection={inspector.selection}
          candidates={inspector.candidates}
          entries={entries}
          projectId={projectId}
          projectPath={projectPath}
          regeneration={regeneration}
          onSubmitAgentInstruction={onSubmitAgentInstruction}
          onClose={() => setOpened(null)}
          onPromptSaved={onFilesChanged}
        />
      ) : null}
      <RenameStatusDialog status={renameStatus} onClose={() => setRenameStatus(null)} />
    </CanvasStage>
  );
}

function Navigators({
  model,
  visibility,
  onChange,
  open,
  onOpenChange: setOpen,
}: {
  model: RedrawAssetModel;
  visibility: RedrawAssetVisibility;
  onChange(next: RedrawAssetVisibility, focus?: string): void;
  open: RedrawAssetSection | null;
  onOpenChange(open: RedrawAssetSection | null): void;
}) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const sections = useMemo(() => redrawNavigatorSections(model), [model]);
  const menu = useRef<HTMLDivElement>(null);
  useKeepInWindow(menu, open !== null);
  return (
    // The sections wrap onto more rows when the toolbar is narrower than all of them side by side.
    <div
      className="relative flex max-w-full flex-wrap items-center justify-center gap-1"
      aria-label={t(`${K}.assetCanvas.navigator`)}
    >
      {sections.map(({ section, items }) => {
        const shown = visibility[section];
        const matches = items.filter((item) => navigatorMatches(item, query));
        const allShown = items.length > 0 && shown.length === items.length;
        return (
          // A section's list opens above the whole group, over none of its buttons when they wrap.
          <div key={section}>
            <button
              type="button"
              className="h-8 rounded-full px-3 text-xs whitespace-nowrap hover:bg-accent aria-pressed:bg-accent"
              aria-pressed={open === section}
              data-testid={`redraw-navigator-${section}`}
              onClick={() => {
                setOpen(open === section ? null : section);
                setQuery("");
              }}
            >
              {t(`${K}.redrawAssetCanvas.${section}`)} {shown.length}/{items.length}
            </button>
            {open === section ? (
              <div
                ref={menu}
                className="absolute bottom-full left-0 z-40 mb-2 flex w-72 max-w-[calc(100vw-1rem)] flex-col gap-1 rounded-lg border border-border bg-background p-2 text-sm shadow-lg"
                {...keepClear}
              >
                <input
                  className="rounded-md border border-border bg-background px-2 py-1 text-xs"
                  placeholder={t(`${K}.assetCanvas.searchPlaceholder`)}
                  value={query}
                  onChange={(event) => setQuery(event.target.value)}
                />
                <label className="flex items-center gap-2 text-xs">
                  <input
                    type="checkbox"
                    aria-label={t(`${K}.assetCanvas.selectAllLabel`, { label: t(`${K}.redrawAssetCanvas.${section}`) })}
                    checked={allShown}
                    ref={(box) => {
                      if (box) box.indeterminate = shown.length > 0 && !allShown;
                    }}
                    onChange={() =>
                      onChange({ ...visibility, [section]: allShown ? [] : items.map((item) => item.id) })
                    }
                  />
                  {t(`${K}.assetCanvas.selectAll`)}
                </label>
                <ul className="max-h-64 overflow-y-auto">
                  {matches.length === 0 ? (
                    <li className="text-xs text-muted-foreground">{t(`${K}.assetCanvas.noMatches`)}</li>
                  ) : (
                    matches.map((item) => {
                      const checked = shown.includes(item.id);
                      return (
                        <li key={item.id}>
                          <label className="flex items-center gap-2 py-0.5 text-xs">
                            <input
                              type="checkbox"
                              checked={checked}
                              onChange={() =>
                                onChange(
                                  {
                                    ...visibility,
                                    [section]: checked
                                      ? shown.filter((id) => id !== item.id)
                                      : items
                                          .filter((other) => other.id === item.id || shown.includes(other.id))
                                          .map((other) => other.id),
                                  },
                                  checked ? undefined : item.id,
                                )
                              }
                            />
                            <span className="truncate">{item.label}</span>
                            <span className="ml-auto text-muted-foreground">{item.meta}</span>
                          </label>
                        </li>
                      );
                    })
                  )}
                </ul>
              </div>
            ) : null}
          </div>
        );
      })}
    </div>
  );
}

// The episode canvas's right-click menus: one for the background (add a local
// file or a project asset) and one for an asset (delete). A menu opens at the
// pointer and is moved back inside the canvas when it would run off an edge.
import { FilePlus2, FolderOpen } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { EpisodeAsset } from "../../canvas/media";
import { PROJECT_ASSET_KINDS } from "./ProjectAssetPicker";
import type { ProjectAssetKind } from "../projectAssets";
import { keepClear } from "../../shared/ui/clearCorner";

const K = "agent.desktop.skillCanvas.episodeCanvas";
const MARGIN = 8;

export interface CanvasMenuState {
  /** The pointer, relative to the canvas. */
  x: number;
  y: number;
  /** Where new floating assets go, in graph units. */
  graph: { x: number; y: number };
  asset?: { asset: EpisodeAsset; nodeId: string };
}

/**
 * The menu of a right click: where the pointer is on the canvas and, on the
 * background, the graph point new floating assets go to (within 0..100000).
 */
export function menuAt(
  event: { clientX: number; clientY: number; preventDefault(): void },
  canvas: HTMLElement | null,
  stage: { screenToGraph(point: { x: number; y: number }): { x: number; y: number } } | null,
  asset?: CanvasMenuState["asset"],
): CanvasMenuState {
  event.preventDefault();
  const rect = canvas?.getBoundingClientRect();
  const graph = stage?.screenToGraph({ x: event.clientX, y: event.clientY }) ?? { x: 0, y: 0 };
  const clamp = (v: number) => Math.min(100000, Math.max(0, v));
  return {
    x: event.clientX - (rect?.left ?? 0),
    y: event.clientY - (rect?.top ?? 0),
    graph: { x: clamp(graph.x), y: clamp(graph.y) },
    ...(asset ? { asset } : {}),
  };
}

/** The menu's corner: at the point, moved left and up as far as it takes to stay inside the area. */
export function menuPlacement(
  point: { x: number; y: number },
  menu: { width: number; height: number },
  area: { width: number; height: number },
): { left: number; top: number } {
  const fit = (at: number, size: number, room: number) => Math.max(MARGIN, Math.min(at, room - size - MARGIN));
  return { left: fit(point.x, menu.width, area.width), top: fit(point.y, menu.height, area.height) };
}

/** Calls `close` on Escape anywhere in the page while `open`, also with the focus on the page body. */
export function useEscapeToClose(open: boolean, close: () => void) {
  const latest = useRef(close);
  latest.current = close;
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") latest.current();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [open]);
}

function PlacedMenu({ at, children }: { at: { x: number; y: number }; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const menu = ref.current;
    const area = menu?.offsetParent as HTMLElement | null;
    if (!menu || !area) return setPlace({ left: at.x, top: at.y });
    setPlace(
      menuPlacement(
        at,
        { width: menu.offsetWidth, height: menu.offsetHeight },
        { width: area.clientWidth, height: area.clientHeight },
      ),
    );
  }, [at]);
  return (
    <div
      ref={ref}
      className="absolute z-40 min-w-44 rounded-md border border-border bg-popover p-1 text-sm text-popover-foreground shadow-lg"
      // Measured once at the pointer, then shown where it fits.
      style={{ left: place?.left ?? at.x, top: place?.top ?? at.y, visibility: place ? "visible" : "hidden" }}
      role="menu"
      {...keepClear}
      data-testid="episode-canvas-menu"
    >
      {children}
    </div>
  );
}

const itemClass = "flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-accent";

export function EpisodeCanvasMenu({
  menu,
  onDelete,
  onAddLocalFiles,
  onPickProjectAsset,
}: {
  menu: CanvasMenuState;
  onDelete(asset: EpisodeAsset, nodeId: string): void;
  onAddLocalFiles(graph: { x: number; y: number }): void;
  onPickProjectAsset(kind: ProjectAssetKind, graph: { x: number; y: number }): void;
}) {
  const { t } = useTranslation();
  const at = useStablePoint(menu.x, menu.y);
  const asset = menu.asset;
  return (
    <PlacedMenu at={at}>
      {asset ? (
        <button type="button" role="menuitem" className={itemClass} onClick={() => onDelete(asset.asset, asset.nodeId)}>
          {t(`${K}.deleteAsset`)}
        </button>
      ) : (
        <>
          <button
            type="button"
            role="menuitem"
            className={itemClass}
            onClick={() => onAddLocalFiles(menu.graph)}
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
              className={itemClass}
              onClick={() => onPickProjectAsset(kind, menu.graph)}
              data-testid={`episode-add-project-${kind}`}
            >
              <FolderOpen className="size-4" />
              {t(`${K}.${menuKey}`)}
            </button>
          ))}
        </>
      )}
    </PlacedMenu>
  );
}

// One object per pointer position, so the menu measures itself once per opening.
function useStablePoint(x: number, y: number) {
  const [point, setPoint] = useState({ x, y });
  if (point.x !== x || point.y !== y) setPoint({ x, y });
  return point;
}

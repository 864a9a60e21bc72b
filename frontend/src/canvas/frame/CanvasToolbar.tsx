import { Hand, LocateFixed, Maximize2, Minimize2, Minus, Plus } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { CanvasLayoutProps } from "./layoutProps";
import { DEFAULT_CANVAS_ZOOM, MAX_CANVAS_ZOOM, MIN_CANVAS_ZOOM, zoomPercent } from "./zoom";
import { Tooltip } from "../../shared/ui/Tooltip";

const K = "agent.desktop.skillCanvas";
const BUTTON =
  "grid size-8 place-items-center rounded-full text-muted-foreground hover:bg-accent hover:text-foreground disabled:opacity-40 aria-pressed:bg-accent aria-pressed:text-foreground";

export interface CanvasZoomControlsProps extends CanvasLayoutProps {
  zoom: number;
  onZoomIn(): void;
  onZoomOut(): void;
  onZoomReset(): void;
}

export function CanvasZoomControls({
  zoom,
  onZoomIn,
  onZoomOut,
  onZoomReset,
  layoutExpanded = false,
  onLayoutExpandedChange,
}: CanvasZoomControlsProps) {
  const { t } = useTranslation();
  const expandLabel = t(layoutExpanded ? `${K}.restoreLayout` : `${K}.expandLayout`);
  return (
    <div className="flex items-center gap-0.5" role="group" aria-label={t(`${K}.zoomControls`)}>
      <Tooltip label={t(`${K}.zoomOut`)}>
        <button
          type="button"
          className={BUTTON}
          aria-label={t(`${K}.zoomOut`)}
          disabled={zoom <= MIN_CANVAS_ZOOM + 0.001}
          onClick={onZoomOut}
          data-testid="canvas-zoom-out"
        >
          <Minus className="size-4" />
        </button>
      </Tooltip>
      <button
        type="button"
        className="h-8 min-w-14 rounded-full px-2 text-xs tabular-nums hover:bg-accent"
        aria-label={t(`${K}.zoomReset`, { value: zoomPercent(zoom), defaultValue: zoomPercent(DEFAULT_CANVAS_ZOOM) })}
        onClick={onZoomReset}
        data-testid="canvas-zoom-value"
      >
        {zoomPercent(zoom)}
      </button>
      <Tooltip label={t(`${K}.zoomIn`)}>
        <button
          type="button"
          className={BUTTON}
          aria-label={t(`${K}.zoomIn`)}
          disabled={zoom >= MAX_CANVAS_ZOOM - 0.001}
          onClick={onZoomIn}
          data-testid="canvas-zoom-in"
        >
          <Plus className="size-4" />
        </button>
      </Tooltip>
      {onLayoutExpandedChange ? (
        <Tooltip label={expandLabel}>
          <button
            type="button"
            className={BUTTON}
            aria-label={expandLabel}
            aria-pressed={layoutExpanded}
            onClick={() => onLayoutExpandedChange(!layoutExpanded)}
            data-testid="canvas-expand-layout"
          >
            {layoutExpanded ? <Minimize2 className="size-4" /> : <Maximize2 className="size-4" />}
          </button>
        </Tooltip>
      ) : null}
    </div>
  );
}

export interface CanvasToolbarProps extends CanvasZoomControlsProps {
  panMode: boolean;
  onPanModeChange(on: boolean): void;
  onResetLayout?(): void;
  /** The group navigator or the asset navigators, shown first. */
  leading?: ReactNode;
}

/**
 * The floating pill at the bottom of every canvas. It is centred between the
 * canvas's edges rather than shifted from its middle, so it may take the
 * canvas's whole width, and wraps onto a second row when even that is too
 * narrow: no control ever lies past the canvas's edge.
 */
export function CanvasToolbar({ panMode, onPanModeChange, onResetLayout, leading, ...zoom }: CanvasToolbarProps) {
  const { t } = useTranslation();
  const panLabel = t(panMode ? `${K}.assetCanvas.panToolActive` : `${K}.assetCanvas.panTool`);
  const divider = <span className="mx-1 h-5 w-px bg-border" aria-hidden />;
  return (
    <div
      data-canvas-toolbar
      className="nodrag nopan absolute inset-x-4 bottom-5 z-20 mx-auto flex w-fit flex-wrap items-center justify-center gap-0.5 rounded-[1.25rem] border border-border bg-background/95 px-1.5 py-1 shadow-lg backdrop-blur"
    >
      {leading ? (
        <>
          {leading}
          {divider}
        </>
      ) : null}
      {/* The tools wrap as one row, below the navigators when the two do not fit side by side. */}
      <div className="flex items-center gap-0.5">
        {onResetLayout ? (
          <Tooltip label={t(`${K}.assetCanvas.resetLayout`)}>
            <button
              type="button"
              className={BUTTON}
              aria-label={t(`${K}.assetCanvas.resetLayout`)}
              onClick={onResetLayout}
              data-testid="canvas-reset-layout"
            >
              <LocateFixed className="size-4" />
            </button>
          </Tooltip>
        ) : null}
        <Tooltip label={panLabel}>
          <button
            type="button"
            className={BUTTON}
            aria-label={panLabel}
            aria-pressed={panMode}
            onClick={() => onPanModeChange(onResetLayout ? true : !panMode)}
            data-testid="canvas-pan-tool"
          >
            <Hand className="size-4" />
          </button>
        </Tooltip>
        {divider}
        <CanvasZoomControls {...zoom} />
      </div>
    </div>
  );
}

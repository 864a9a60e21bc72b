// The zoom steps every canvas moves through with its buttons. The graph's own
// wheel and pinch zoom stays within the first and last step.
export const canvasZoomSteps = [0.1, 0.25, 0.5, 0.67, 0.8, 1, 1.25, 1.5, 2] as const;
export const DEFAULT_CANVAS_ZOOM = 0.5;
export const MIN_CANVAS_ZOOM = canvasZoomSteps[0];
export const MAX_CANVAS_ZOOM = canvasZoomSteps[canvasZoomSteps.length - 1];

export function nextZoomStep(zoom: number): number {
  return canvasZoomSteps.find((step) => step > zoom + 0.001) ?? MAX_CANVAS_ZOOM;
}

export function previousZoomStep(zoom: number): number {
  return [...canvasZoomSteps].reverse().find((step) => step < zoom - 0.001) ?? MIN_CANVAS_ZOOM;
}

export const zoomPercent = (zoom: number) => `${Math.round(zoom * 100)}%`;

/** Limits a zoom to the range of the steps. */
export const clampZoom = (zoom: number) => Math.min(MAX_CANVAS_ZOOM, Math.max(MIN_CANVAS_ZOOM, zoom));

/**
 * Controls on nodes (the class `canvas-node-control`) keep a size a user can
 * press: scaled against the zoom they are drawn no smaller than at 100 %, down
 * to this zoom; further out they would crowd their nodes and are hidden.
 */
export const NODE_CONTROLS_MIN_ZOOM = 0.5;
export const nodeControlsShown = (zoom: number) => zoom >= NODE_CONTROLS_MIN_ZOOM - 0.001;
export const nodeControlScale = (zoom: number) => Math.max(1, 1 / Math.max(zoom, NODE_CONTROLS_MIN_ZOOM));

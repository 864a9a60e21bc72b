// Resizing a node's media by its east, south and south-east handles. While
// the pointer moves the size is written straight onto the node element; the
// canvas state changes once, at release.
import { useCallback, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";

export type ResizeEdge = "east" | "south" | "southeast";
export interface MediaSize {
  width: number;
  height: number;
}

export const MEDIA_WIDTH_LIMITS = [104, 860] as const;
export const MEDIA_HEIGHT_LIMITS = [72, 620] as const;
export const DEFAULT_MEDIA_SIZE: MediaSize = { width: 336, height: 220 };
const THRESHOLD = 2;

const clamp = (value: number, [low, high]: readonly [number, number]) => Math.min(high, Math.max(low, value));

/** The size after a move of (dx, dy) screen px at `scale`; null while within the start threshold. */
export function resizedMedia(
  origin: MediaSize,
  edge: ResizeEdge,
  dx: number,
  dy: number,
  scale: number,
): MediaSize | null {
  if (Math.abs(dx) <= THRESHOLD && Math.abs(dy) <= THRESHOLD) return null;
  return {
    width: Math.round(edge === "south" ? origin.width : clamp(origin.width + dx / scale, MEDIA_WIDTH_LIMITS)),
    height: Math.round(edge === "east" ? origin.height : clamp(origin.height + dy / scale, MEDIA_HEIGHT_LIMITS)),
  };
}

function zoomScale(node: HTMLElement, fallback: number): number {
  const stage = node.closest<HTMLElement>("[data-skill-canvas-stage]");
  const property = stage ? Number.parseFloat(getComputedStyle(stage).getPropertyValue("--skill-canvas-zoom")) : NaN;
  if (Number.isFinite(property) && property > 0) return property;
  return fallback > 0 ? fallback : 1;
}

interface Running {
  mediaId: string;
  edge: ResizeEdge;
  node: HTMLElement;
  origin: MediaSize;
  scale: number;
  startX: number;
  startY: number;
  size: MediaSize | null;
}

export interface MediaResizeOptions {
  zoom(): number;
  onBegin?(): void;
  onEnd?(): void;
}

export function useMediaResize({ zoom, onBegin, onEnd }: MediaResizeOptions) {
  const [sizes, setSizes] = useState<Record<string, MediaSize>>({});
  const running = useRef<Running | null>(null);
  const sizesRef = useRef(sizes);
  sizesRef.current = sizes;

  const finish = useCallback(() => {
    const run = running.current;
    if (!run) return;
    running.current = null;
    run.node.removeAttribute("data-canvas-preview-drag");
    if (run.size) {
      const size = run.size;
      setSizes((current) => ({ ...current, [run.mediaId]: size }));
      // The click that ends a real drag is not a click on the media.
      const swallow = (event: MouseEvent) => {
        event.stopPropagation();
        event.preventDefault();
      };
      window.addEventListener("click", swallow, { capture: true, once: true });
      setTimeout(() => window.removeEventListener("click", swallow, { capture: true }), 0);
    }
    onEnd?.();
  }, [onEnd]);

  const start = useCallback(
    (mediaId: string, edge: ResizeEdge, event: ReactPointerEvent<HTMLElement>) => {
      if (event.button !== 0 || running.current) return;
      const node = event.currentTarget.closest<HTMLElement>("[data-asset-canvas-node]");
      if (!node) return;
      event.stopPropagation();
      event.preventDefault();
      const scale = zoomScale(node, zoom());
      const rect = node.getBoundingClientRect();
      const origin =
        rect.width > 0 && rect.height > 0
          ? { width: rect.width / scale, height: rect.height / scale }
          : node.offsetWidth > 0
            ? { width: node.offsetWidth, height: node.offsetHeight }
            : (sizesRef.current[mediaId] ?? DEFAULT_MEDIA_SIZE);
      running.current = {
        mediaId,
        edge,
        node,
        origin,
        scale,
        startX: event.clientX,
        startY: event.clientY,
        size: null,
      };
      node.setAttribute("data-canvas-preview-drag", "true");
      onBegin?.();
      const move = (e: PointerEvent) => {
        const run = running.current;
        if (!run) return;
        const size = resizedMedia(run.origin, run.edge, e.clientX - run.startX, e.clientY - run.startY, run.scale);
        if (!size) return;
        run.size = size;
        run.node.style.width = `${size.width}px`;
        run.node.style.height = `${size.height}px`;
      };
      const up = () => {
        window.removeEventListener("pointermove", move);
        window.removeEventListener("pointerup", up);
        window.removeEventListener("pointercancel", up);
        finish();
      };
      window.addEventListener("pointermove", move);
      window.addEventListener("pointerup", up);
      window.addEventListener("pointercancel", up);
    },
    [finish, onBegin, zoom],
  );

  const resetSizes = useCallback(() => {
    finish();
    setSizes({});
  }, [finish]);

  /** Forgets the sizes of media no longer on the canvas. */
  const keepSizes = useCallback((ids: ReadonlySet<string>) => {
    setSizes((current) => {
      const kept = Object.entries(current).filter(([id]) => ids.has(id));
      return kept.length === Object.keys(current).length ? current : Object.fromEntries(kept);
    });
  }, []);

  return { sizes, start, resetSizes, keepSizes };
}

export type MediaResize = ReturnType<typeof useMediaResize>;

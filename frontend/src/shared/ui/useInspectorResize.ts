import { useCallback, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";

export const MIN_INSPECTOR_PERCENT = 30;
export const MAX_INSPECTOR_PERCENT = 85;
export const DEFAULT_INSPECTOR_PERCENT = 60;

export const clampInspectorPercent = (value: number) =>
  Math.min(MAX_INSPECTOR_PERCENT, Math.max(MIN_INSPECTOR_PERCENT, Math.round(value)));

/** The height a key on the resize edge moves to; other keys leave it. */
export function inspectorPercentForKey(key: string, current: number): number | null {
  switch (key) {
    case "ArrowUp":
      return clampInspectorPercent(current + 5);
    case "ArrowDown":
      return clampInspectorPercent(current - 5);
    case "Home":
      return MIN_INSPECTOR_PERCENT;
    case "End":
      return MAX_INSPECTOR_PERCENT;
    default:
      return null;
  }
}

export interface InspectorResizeHandleProps {
  heightPercent: number;
  isResizing: boolean;
  minHeightPercent: number;
  maxHeightPercent: number;
  onPointerDown(event: PointerEvent<HTMLElement>): void;
  onPointerMove(event: PointerEvent<HTMLElement>): void;
  onPointerUp(event: PointerEvent<HTMLElement>): void;
  onPointerCancel(event: PointerEvent<HTMLElement>): void;
  onKeyDown(event: KeyboardEvent<HTMLElement>): void;
}

/** The inspector's share of its panel's height, dragged or keyed on its top edge. */
export function useInspectorResize() {
  const containerRef = useRef<HTMLDivElement>(null);
  const [heightPercent, setHeightPercent] = useState(DEFAULT_INSPECTOR_PERCENT);
  const [isResizing, setResizing] = useState(false);

  const end = useCallback((event: PointerEvent<HTMLElement>) => {
    setResizing(false);
    if (event.currentTarget.hasPointerCapture?.(event.pointerId))
      event.currentTarget.releasePointerCapture(event.pointerId);
    document.body.style.cursor = "";
    document.body.style.userSelect = "";
  }, []);

  const resizeHandleProps: InspectorResizeHandleProps = {
    heightPercent,
    isResizing,
    minHeightPercent: MIN_INSPECTOR_PERCENT,
    maxHeightPercent: MAX_INSPECTOR_PERCENT,
    onPointerDown(event) {
      if (event.button !== 0) return;
      event.preventDefault();
      event.currentTarget.setPointerCapture?.(event.pointerId);
      document.body.style.cursor = "row-resize";
      document.body.style.userSelect = "none";
      setResizing(true);
    },
    onPointerMove(event) {
      const box = containerRef.current?.getBoundingClientRect();
      if (!isResizing || !box || box.height <= 0) return;
      setHeightPercent(clampInspectorPercent(((box.bottom - event.clientY) / box.height) * 100));
    },
    onPointerUp: end,
    onPointerCancel: end,
    onKeyDown(event) {
      const next = inspectorPercentForKey(event.key, heightPercent);
      if (next === null) return;
      event.preventDefault();
      setHeightPercent(next);
    },
  };
  return { containerRef, heightPercent, resizeHandleProps };
}

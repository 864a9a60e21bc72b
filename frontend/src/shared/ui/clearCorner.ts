// A layer that keeps to the window's bottom-right corner (the notification
// toast, the pickup-shot task dock) must never lie over a control the user
// is about to press. Such controls mark themselves with `data-keep-clear`;
// the layer takes the smallest move from its corner (up above them, or left
// of them) that leaves every one of them free.

export const KEEP_CLEAR = "data-keep-clear";
/** Spread on an element the corner layers must leave free. */
export const keepClear = { [KEEP_CLEAR]: "" } as const;

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Distances of the layer from the window's right and bottom edges. */
export interface CornerOffset {
  right: number;
  bottom: number;
}

export interface CornerRequest {
  viewport: { width: number; height: number };
  size: { width: number; height: number };
  preferred: CornerOffset;
  obstacles: readonly Box[];
  /** Space kept between the layer and what it moves away from, and from the window's edges. */
  gap?: number;
}

const overlaps = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

function boxAt({ viewport, size }: CornerRequest, offset: CornerOffset): Box {
  const right = viewport.width - offset.right;
  const bottom = viewport.height - offset.bottom;
  return { left: right - size.width, top: bottom - size.height, right, bottom };
}

/**
 * Where the layer goes: its preferred corner when that covers nothing; else
 * the nearest place reached by moving up above, or left of, the controls it
 * would cover (twice at most, for a control beside another); else, when no
 * place inside the window is free, its corner after all.
 */
export function clearCornerOffset(request: CornerRequest): CornerOffset {
  const { viewport, preferred, obstacles } = request;
  const gap = request.gap ?? 8;
  const fits = (offset: CornerOffset) => {
    const box = boxAt(request, offset);
    return box.top >= gap && box.left >= gap && !obstacles.some((o) => overlaps(box, o));
  };
  const movesFrom = (offset: CornerOffset): CornerOffset[] => {
    const box = boxAt(request, offset);
    return obstacles
      .filter((o) => overlaps(box, o))
      .flatMap((o) => [
        { right: offset.right, bottom: Math.max(offset.bottom, viewport.height - o.top + gap) },
        { right: Math.max(offset.right, viewport.width - o.left + gap), bottom: offset.bottom },
      ]);
  };
  if (fits(preferred)) return preferred;
  const first = movesFrom(preferred);
  const candidates = [...first, ...first.flatMap(movesFrom)].filter(fits);
  const moved = (offset: CornerOffset) => offset.right - preferred.right + offset.bottom - preferred.bottom;
  candidates.sort((a, b) => moved(a) - moved(b));
  return candidates[0] ?? preferred;
}

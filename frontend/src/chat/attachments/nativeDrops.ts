// Files dragged from the desktop onto the window: the desktop host hands the
// page their paths (the files themselves never pass through the page), and
// the drop counts when it lands on the composer.

/** The host's event for a drop of local files on this window. */
export const NATIVE_FILE_DROP_EVENT = "native-file-drop";

declare global {
  interface Window {
    /** Set by a host whose window hands dropped files over as paths. */
    __MIREVAK_NATIVE_FILE_DROPS__?: boolean;
  }
}

/** Whether drops reach this window as paths; then the page's own drops are ignored. */
export function nativeDropsAvailable(target: Window = window): boolean {
  return target.__MIREVAK_NATIVE_FILE_DROPS__ === true;
}

export interface NativeDrop {
  paths: string[];
  /** In device pixels. */
  position: { x: number; y: number } | null;
}

/** The drop an event carries: its non-blank paths and, when it has a numeric one, its position. */
export function readNativeDrop(payload: unknown): NativeDrop | null {
  if (!payload || typeof payload !== "object") return null;
  const { paths, position } = payload as { paths?: unknown; position?: unknown };
  if (!Array.isArray(paths)) return null;
  const texts = paths.filter((p): p is string => typeof p === "string" && p.trim() !== "");
  const place = position as { x?: unknown; y?: unknown } | null | undefined;
  const finite = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n);
  return {
    paths: texts,
    position: place && finite(place.x) && finite(place.y) ? { x: place.x, y: place.y } : null,
  };
}

export interface ComposerPlace {
  focused: boolean;
  hovered: boolean;
  rect: { left: number; top: number; right: number; bottom: number } | null;
}

/** A drop counts when the composer has focus or the pointer, or the drop lies within its rectangle. */
export function dropLandsOnComposer(drop: NativeDrop, composer: ComposerPlace, pixelRatio: number): boolean {
  if (composer.focused || composer.hovered) return true;
  const { position } = drop;
  const { rect } = composer;
  if (!position || !rect) return false;
  const ratio = pixelRatio > 0 ? pixelRatio : 1;
  const x = position.x / ratio;
  const y = position.y / ratio;
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

/**
 * The key two paths of one file share. A POSIX path is compared with case, as
 * its file system does ("Film.png" and "film.png" are two files); a drive
 * path without.
 */
export function dropPathKey(path: string): string {
  return path.startsWith("/") ? path : path.replace(/\\/g, "/").toLowerCase();
}

/** The paths of a drop to take in: each file once, none that is already being taken in. */
export function freshDropPaths(paths: string[], takingIn: ReadonlySet<string>): string[] {
  const seen = new Set<string>();
  return paths.filter((path) => {
    const key = dropPathKey(path);
    if (seen.has(key) || takingIn.has(key)) return false;
    seen.add(key);
    return true;
  });
}

/** Where the composer is, read from its element at the moment of a drop. */
export function composerPlaceOf(element: HTMLElement | null): ComposerPlace {
  if (!element) return { focused: false, hovered: false, rect: null };
  const rect = element.getBoundingClientRect();
  return {
    focused: element.contains(element.ownerDocument.activeElement),
    hovered: element.matches(":hover"),
    rect: { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom },
  };
}

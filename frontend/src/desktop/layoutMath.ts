// Sizes of the desktop's columns, as pure functions of the measured widths.

export const SIDEBAR_MIN_WIDTH = 176;
export const PANEL_MIN_WIDTH = 320;
export const MAIN_MIN_WIDTH = 340;
export const RESIZE_STEP = 40;
export const NARROW_WINDOW = 768;
export const NARROW_SIDEBAR_WIDTH = 76;
export const SIDEBAR_WIDTH_KEY = "mirevak.agent.desktopSidebarWidth";

export function defaultSidebarWidth(windowWidth: number): number {
  return Math.max(SIDEBAR_MIN_WIDTH, Math.round(windowWidth * 0.18));
}

export function clampSidebarWidth(width: number, containerWidth: number, panelShown: boolean): number {
  const max = Math.max(
    SIDEBAR_MIN_WIDTH,
    Math.round(containerWidth - MAIN_MIN_WIDTH - (panelShown ? PANEL_MIN_WIDTH : 0)),
  );
  return Math.min(Math.max(SIDEBAR_MIN_WIDTH, Math.round(width)), max);
}

/** The stored width when it is a positive number, else the default, clamped. */
export function initialSidebarWidth(stored: string | null, windowWidth: number): number {
  const value = stored === null || stored.trim() === "" ? NaN : Number(stored);
  const width = Number.isFinite(value) && value > 0 ? value : defaultSidebarWidth(windowWidth);
  return clampSidebarWidth(width, windowWidth, false);
}

/** Whether the window is too narrow for the sidebar beside the content. */
export function sidebarAutoCollapses(containerWidth: number, sidebarWidth: number, panelPresent: boolean): boolean {
  return (panelPresent && containerWidth >= 660 && containerWidth < sidebarWidth + 660) || containerWidth < 516;
}

export function sidebarWidthForKey(key: string, width: number, containerWidth: number, panelShown: boolean): number {
  switch (key) {
    case "ArrowLeft":
      return clampSidebarWidth(width - RESIZE_STEP, containerWidth, panelShown);
    case "ArrowRight":
      return clampSidebarWidth(width + RESIZE_STEP, containerWidth, panelShown);
    case "Home":
      return SIDEBAR_MIN_WIDTH;
    case "End":
      return clampSidebarWidth(Number.MAX_SAFE_INTEGER, containerWidth, panelShown);
    default:
      return width;
  }
}

/** How the workspace panel's first width is chosen. */
export interface PanelWidthOptions {
  /** Share of the window width when nothing is stored. */
  ratio: number;
  /** Upper limit of that default; null for none. */
  cap: number | null;
  /** "stored": the stored width if any; "max": as wide as the main content allows. */
  initial: "stored" | "max";
}

export const DEFAULT_PANEL_WIDTH: PanelWidthOptions = { ratio: 0.4, cap: 520, initial: "stored" };

/** The widest panel that leaves the main content its minimum. */
export function panelMaxWidth(containerWidth: number, sidebarWidth: number): number {
  return Math.max(PANEL_MIN_WIDTH, Math.round(containerWidth - sidebarWidth - MAIN_MIN_WIDTH));
}

export function clampPanelWidth(width: number, max: number): number {
  return Math.min(Math.max(PANEL_MIN_WIDTH, Math.round(width)), max);
}

/** The panel's width when it appears or its options change. */
export function initialPanelWidth(
  stored: string | null,
  options: PanelWidthOptions,
  windowWidth: number,
  sidebarWidth: number,
): number {
  const max = panelMaxWidth(windowWidth, sidebarWidth);
  const value = stored === null || stored.trim() === "" ? NaN : Number(stored);
  if (options.initial === "stored" && Number.isFinite(value) && value > 0) return clampPanelWidth(value, max);
  if (options.initial === "max") return max;
  const share = windowWidth * options.ratio;
  return clampPanelWidth(options.cap === null ? share : Math.min(share, options.cap), max);
}

/** A width given as a share of the room beside the sidebar (while a wide view is shown). */
export function temporaryPanelWidth(ratio: number, containerWidth: number, sidebarWidth: number): number {
  const share = Math.min(Math.max(ratio, 0), 1) * Math.max(PANEL_MIN_WIDTH, containerWidth - sidebarWidth);
  return clampPanelWidth(share, panelMaxWidth(containerWidth, sidebarWidth));
}

/** The panel's handle sits on its left edge: Left widens, Right narrows. */
export function panelWidthForKey(key: string, width: number, max: number): number {
  switch (key) {
    case "ArrowLeft":
      return clampPanelWidth(width + RESIZE_STEP, max);
    case "ArrowRight":
      return clampPanelWidth(width - RESIZE_STEP, max);
    case "Home":
      return PANEL_MIN_WIDTH;
    case "End":
      return max;
    default:
      return width;
  }
}

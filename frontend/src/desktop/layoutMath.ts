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

// A trace of what the user does on the redraw canvases' character panels,
// so a report of "the button did nothing" can be followed in the log.
import { frontendLogger } from "../../bridge";

export const REDRAW_CANVAS_EVENT_TARGET = "redraw-canvas-event";

export type RedrawCanvasEvent =
  | "target.rename.start"
  | "target.rename.cancel"
  | "target.rename.submit"
  | "target.rename.button-click"
  | "target.replace.start"
  | "target.replace.pick-result"
  | "target.replace.button-click"
  | "target.regenerate.open-inspector"
  | "target.regenerate.button-click"
  | "target.context-menu.open"
  | "target.context-menu.action"
  | "target.voice-binding.toggle"
  | "interactive.stop-propagation";

export interface RedrawCanvasEventLog {
  (event: RedrawCanvasEvent, details?: Record<string, unknown>): void;
}

/** A log whose events carry a running number and the time, written to the console and the app log. */
export function createRedrawCanvasEventLog(
  write: (message: string, payload: Record<string, unknown>) => void,
  now: () => Date = () => new Date(),
): RedrawCanvasEventLog {
  let sequence = 0;
  return (event, details = {}) => {
    sequence += 1;
    write(`[redraw-canvas-event] ${event}`, { ...details, sequence, at: now().toISOString() });
  };
}

export const logRedrawCanvasEvent = createRedrawCanvasEventLog((message, payload) => {
  console.info(message, payload);
  void frontendLogger.info(message, payload, REDRAW_CANVAS_EVENT_TARGET);
});

import { describe, expect, it } from "vitest";
import { createRedrawCanvasEventLog } from "./canvasEvents";

describe("redraw canvas event log", () => {
  it("numbers events in order and stamps them with the ISO time, keeping their details", () => {
    const written: [string, Record<string, unknown>][] = [];
    const times = [new Date("2026-03-01T08:00:00Z"), new Date("2026-03-01T08:00:01.500Z")];
    const log = createRedrawCanvasEventLog(
      (message, payload) => written.push([message, payload]),
      () => times.shift()!,
    );
    log("target.rename.start", { assetId: "redraw-character:a" });
    log("target.context-menu.action", { action: "toggle-fixed-voice", sequence: 99 });
    expect(written).toEqual([
      [
        "[redraw-canvas-event] target.rename.start",
        { assetId: "redraw-character:a", sequence: 1, at: "2026-03-01T08:00:00.000Z" },
      ],
      [
        "[redraw-canvas-event] target.context-menu.action",
        { action: "toggle-fixed-voice", sequence: 2, at: "2026-03-01T08:00:01.500Z" },
      ],
    ]);
  });
});

import { beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../../bridge", async (original) => ({ ...(await original()), invokeCommand: invoke }));

import { runDramaCanvasAction } from "./runCanvasAction";

describe("a drama canvas action", () => {
  beforeEach(() => invoke.mockReset());

  it("gives back the script's record when it succeeds", async () => {
    invoke.mockResolvedValue({ ok: true, assetPaths: ["a.png"] });
    await expect(runDramaCanvasAction("p1", "upload-main", {})).resolves.toEqual({ ok: true, assetPaths: ["a.png"] });
  });

  it.each([
    [
      "the script's messages",
      { ok: false, errors: ["no such character", 3, "file locked"] },
      "no such character\nfile locked",
    ],
    // An empty message lets the screen show its own text in the interface language.
    ["no message of its own", { ok: false }, ""],
    ["no message of its own", "not a record", ""],
  ])("fails with %s", async (_name, answer, message) => {
    invoke.mockResolvedValue(answer);
    const failure = await runDramaCanvasAction("p1", "upload-main", {}).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(message);
  });
});

import { describe, expect, it } from "vitest";
import { normalizeStartupStatus, sameStartupStatus, saysSomething, startupProgress } from "./startupResources";

describe("start-up resource status", () => {
  it("normalises what arrives", () => {
    expect(normalizeStartupStatus({ status: "", completed: "2", total: Infinity, logs: ["a", 3, "b"] })).toEqual({
      status: "ready",
      completed: 0,
      total: 0,
      error: null,
      logs: ["a", "b"],
    });
  });

  it.each([
    [{ status: "running", completed: 0, total: 0 }, 12],
    [{ status: "running", completed: 3, total: 4 }, 75],
    [{ status: "running", completed: 5, total: 4 }, 100],
  ])("%j shows %i %", (payload, progress) => {
    expect(startupProgress(normalizeStartupStatus(payload))).toBe(progress);
  });

  it("ignores an empty ready answer and compares every log line", () => {
    expect(saysSomething(normalizeStartupStatus({ status: "ready" }))).toBe(false);
    expect(saysSomething(normalizeStartupStatus({ status: "ready", completed: 3, total: 3 }))).toBe(true);
    const a = normalizeStartupStatus({ status: "running", logs: ["Node: ready"] });
    expect(sameStartupStatus(a, normalizeStartupStatus({ status: "running", logs: ["Node: ready"] }))).toBe(true);
    expect(sameStartupStatus(a, normalizeStartupStatus({ status: "running", logs: ["Codex: ready"] }))).toBe(false);
  });
});

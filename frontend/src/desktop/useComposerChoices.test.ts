import { describe, expect, it } from "vitest";
import type { GatewayModel } from "../bridge";
import { chooseModel, cleanComposerRecord, modelOptionOf } from "./useComposerChoices";

const model = (id: string, displayName?: string): GatewayModel => ({
  id,
  modelName: `${id}-name`,
  displayName: displayName ?? null,
  provider: "mirevak-gateway",
  baseUrl: "https://gw",
});

describe("composer models", () => {
  it("keeps the remembered model when it is offered, else takes the first", () => {
    expect(chooseModel([model("a"), model("b")], "b")).toBe("b");
    expect(chooseModel([model("a"), model("b")], "gone")).toBe("a");
    expect(chooseModel([], "a")).toBeNull();
  });

  it("names a model by its display name, else its model name", () => {
    expect(modelOptionOf(model("a", "  Fast  "), "Mirevak Gateway")).toEqual({
      id: "a",
      name: "Fast",
      description: "Mirevak Gateway · a-name",
    });
    expect(modelOptionOf(model("b", " "), "G").name).toBe("b-name");
  });
});

describe("remembered composer choices", () => {
  it.each([
    [
      { modelId: "m", permissionMode: "safe", permissionModeFullAutoDefaultApplied: true },
      { modelId: "m", permissionMode: "safe", permissionModeFullAutoDefaultApplied: true },
    ],
    [{ modelId: "  ", permissionMode: "yolo", permissionModeFullAutoDefaultApplied: "true", extra: 1 }, {}],
    [null, {}],
    ["text", {}],
  ])("keeps only what is valid of %j", (stored, expected) => {
    expect(cleanComposerRecord(stored)).toEqual(expected);
  });
});

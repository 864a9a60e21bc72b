import { beforeAll, describe, expect, it } from "vitest";
import { i18next } from "../locales";
import {
  buildRedrawExecutionPolicy,
  deriveManualCheckpoints,
  legacyDefaultRedrawPolicy,
  normalizeRedrawExecutionPolicy,
  parseRedrawExecutionPolicy,
  redrawOnboardingStatus,
  type RedrawExecutionPolicy,
} from "./executionPolicy";

beforeAll(() => i18next.changeLanguage("en"));

const now = new Date("2026-03-04T05:06:07.089Z");

const stored = (overrides: Record<string, unknown> = {}) => ({
  schemaVersion: "redraw-execution-policy/v1",
  policyId: "redraw-policy-1",
  mode: "custom",
  episodeScope: ["EP01"],
  manualCheckpoints: ["video_quote"],
  assetImageStrategy: "generate",
  voiceStrategy: "auto",
  subtitleStrategy: "auto",
  maxTotalCredits: null,
  allowReversibleArchive: true,
  confirmedBy: "user",
  confirmedAt: "2026-03-04T05:06:07.089Z",
  ...overrides,
});

const configFile = (policy: unknown) => ({
  path: "project_config.json",
  content: JSON.stringify({ redraw_execution_policy: policy }),
});

describe("deriveManualCheckpoints", () => {
  it.each([
    [{ mode: "guided" as const, subtitleStrategy: "none" as const }, 13, "target_style"],
    [{ mode: "fast" as const, manualCheckpoints: ["video_quote"] }, 2, "video_quote"],
  ])("%j gives %i checkpoints without %s", (choice, count, absent) => {
    const ids = deriveManualCheckpoints(choice);
    expect(ids).toHaveLength(count);
    expect(ids).not.toContain(absent);
  });

  it("adds the strategies' checkpoints and returns them in workflow order", () => {
    expect(
      deriveManualCheckpoints({
        mode: "custom",
        manualCheckpoints: ["final_assembly", "target_style", "asset_definitions"],
        voiceStrategy: "mixed",
        subtitleStrategy: "user_srt",
      }),
    ).toEqual([
      "requirements",
      "delivery_spec",
      "asset_definitions",
      "storyboard_review",
      "voice_plan",
      "character_voice_assets",
      "final_assembly",
    ]);
  });
});

describe("buildRedrawExecutionPolicy", () => {
  it("fast mode with mixed asset images writes the stored order with the default budget", () => {
    const policy = buildRedrawExecutionPolicy({
      mode: "fast",
      assetImageStrategy: "mixed",
      episodeScope: ["EP10", " EP02 ", "EP02", ""],
      now,
    });
    expect(Object.keys(policy)).toEqual([
      "schemaVersion",
      "policyId",
      "mode",
      "episodeScope",
      "manualCheckpoints",
      "assetImageStrategy",
      "voiceStrategy",
      "subtitleStrategy",
      "maxTotalCredits",
      "allowReversibleArchive",
      "confirmedBy",
      "confirmedAt",
    ]);
    expect(policy).toMatchObject({
      manualCheckpoints: [
        "requirements",
        "delivery_spec",
        "asset_image_source",
        "character_main_images",
        "target_asset_images",
      ],
      episodeScope: ["EP02", "EP10"],
      maxTotalCredits: 100000,
      confirmedBy: "user",
      confirmedAt: "2026-03-04T05:06:07.089Z",
    });
    expect(policy.policyId).toMatch(
      /^redraw-policy-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
  });

  it("keeps a given id and leaves the budget empty when quotes wait for the user", () => {
    const policy = buildRedrawExecutionPolicy({
      mode: "custom",
      manualCheckpoints: ["video_quote"],
      policyId: " p ",
      now,
    });
    expect(policy.policyId).toBe("p");
    expect(policy.maxTotalCredits).toBeNull();
  });

  it.each([
    [0, "Set a total budget greater than 0 before automatically approving video quotes."],
    [-1, "Automation budget must be non-negative."],
    [Number.POSITIVE_INFINITY, "Automation budget must be non-negative."],
  ])("rejects the budget %s for automatic quotes", (maxTotalCredits, message) => {
    expect(() => buildRedrawExecutionPolicy({ mode: "custom", maxTotalCredits, now })).toThrow(message);
  });

  it("fails on an invalid date", () => {
    expect(() => buildRedrawExecutionPolicy({ mode: "fast", now: new Date("x") })).toThrow(RangeError);
  });
});

describe("normalizeRedrawExecutionPolicy", () => {
  it("re-derives the checkpoints, dropping target_style in custom mode", () => {
    const policy = normalizeRedrawExecutionPolicy(stored({ manualCheckpoints: ["target_style", "video_quote"] }));
    expect(policy.invalidReason).toBeUndefined();
    expect(policy.manualCheckpoints).toEqual(["requirements", "delivery_spec", "video_quote"]);
    expect(policy.policyId).toBe("redraw-policy-1");
  });

  it.each<[string, unknown, string | undefined]>([
    ["absent", undefined, undefined],
    ["a list", [], "The redraw execution policy must be an object."],
    ["another version", stored({ schemaVersion: "v2" }), "This redraw execution policy version is not supported."],
    ["an unknown mode", stored({ mode: "auto" }), "The execution mode is invalid."],
    ["checkpoints that are not a list", stored({ manualCheckpoints: "x" }), "Manual checkpoints must be an array."],
    ["an unknown checkpoint", stored({ manualCheckpoints: ["video_quote", "lunch"] }), "Unknown checkpoint: lunch"],
    ["a text budget", stored({ maxTotalCredits: "5" }), "The budget must be a number."],
    ["no confirmation time", stored({ confirmedAt: undefined }), "Invalid time value"],
  ])("%s gives the legacy default with its reason", (_name, value, reason) => {
    expect(normalizeRedrawExecutionPolicy(value)).toEqual(legacyDefaultRedrawPolicy(reason));
  });

  it.each(["", "  "])("reads a stored confirmedBy of %j as the user's, so the project counts as selected", (by) => {
    const policy = normalizeRedrawExecutionPolicy(stored({ confirmedBy: by }));
    expect(policy.invalidReason).toBeUndefined();
    expect(policy.confirmedBy).toBe("user");
    const manifestFile = { path: "m", content: '{"redrawExecutionModeOnboardingVersion": 1}' };
    expect(redrawOnboardingStatus({ manifestFile, policy })).toBe("selected");
  });

  it("speaks the interface language", async () => {
    await i18next.changeLanguage("zh");
    try {
      expect(normalizeRedrawExecutionPolicy(stored({ manualCheckpoints: ["x"] })).invalidReason).toBe("未知确认点：x");
    } finally {
      await i18next.changeLanguage("en");
    }
  });

  it("makes a new id for a stored policy without one", () => {
    expect(normalizeRedrawExecutionPolicy(stored({ policyId: 7 })).policyId).toMatch(/^redraw-policy-/);
  });
});

describe("parseRedrawExecutionPolicy", () => {
  it.each([
    ["no file", null, undefined],
    ["a blank file", { path: "p", content: " \n" }, undefined],
    ["a list root", { path: "p", content: "[]" }, "The project configuration root is invalid."],
  ])("%s gives the legacy default", (_name, file, reason) => {
    expect(parseRedrawExecutionPolicy(file)).toEqual(legacyDefaultRedrawPolicy(reason));
  });

  it("reports the parser's message for invalid JSON", () => {
    const policy = parseRedrawExecutionPolicy({ path: "p", content: "{" });
    expect(policy.mode).toBe("guided");
    expect(policy.invalidReason).toMatch(/JSON/);
  });

  it("legacy default lists all fourteen checkpoints", () => {
    expect(parseRedrawExecutionPolicy(null).manualCheckpoints).toHaveLength(14);
  });
});

describe("redrawOnboardingStatus", () => {
  const unconfirmed = legacyDefaultRedrawPolicy();
  const manifest = (content: string) => ({ path: ".mirevak/project_manifest.json", content });

  it("is selected for a confirmed policy whatever the manifest says", () => {
    const policy = parseRedrawExecutionPolicy(configFile(stored()));
    expect(redrawOnboardingStatus({ manifestFile: null, policy })).toBe("selected");
  });

  it.each([
    ['{"redrawExecutionModeOnboardingVersion": 1}', "selection_required"],
    ['{"redrawExecutionModeOnboardingVersion": 0}', "legacy_guided"],
    ['{"redrawExecutionModeOnboardingVersion": "1"}', "legacy_guided"],
    ['{"redrawExecutionModeOnboardingVersion": 1.5}', "legacy_guided"],
    ["{", "legacy_guided"],
  ])("manifest %s gives %s", (content, status) => {
    expect(redrawOnboardingStatus({ manifestFile: manifest(content), policy: unconfirmed })).toBe(status);
  });

  it("a damaged policy is never selected", () => {
    const policy: RedrawExecutionPolicy = { ...normalizeRedrawExecutionPolicy(stored()), invalidReason: "x" };
    expect(redrawOnboardingStatus({ manifestFile: null, policy })).toBe("legacy_guided");
  });
});

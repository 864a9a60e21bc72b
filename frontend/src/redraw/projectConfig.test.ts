import { describe, expect, it } from "vitest";
import { buildRedrawExecutionPolicy, parseRedrawExecutionPolicy } from "./executionPolicy";
import {
  newRedrawProjectConfig,
  readRedrawAspectRatio,
  readRedrawStylePrompt,
  readRedrawVideoModel,
  withRedrawAspectRatio,
  withRedrawExecutionPolicy,
  withRedrawStylePrompt,
} from "./projectConfig";

const file = (content: string) => ({ path: "project_config.json", content });
const written = (result: { ok: true; text: string } | { ok: false; error: string }) => {
  if (!result.ok) throw new Error(result.error);
  return result.text;
};
const policy = buildRedrawExecutionPolicy({ mode: "fast", now: new Date("2026-01-02T03:04:05.006Z"), policyId: "p1" });

describe("configuration writers", () => {
  it("replace only their member, keeping order and number lexemes of the rest", () => {
    const before =
      '{\n  "schemaVersion": 1.0,\n  "redraw_execution_policy": null,\n  "source_id": 90071992547409931\n}\n';
    const after = written(withRedrawExecutionPolicy(file(before), { ...policy, invalidReason: "old" }));
    expect(after.startsWith('{\n  "schemaVersion": 1.0,\n  "redraw_execution_policy": {\n    "schemaVersion"')).toBe(
      true,
    );
    expect(after.endsWith('  },\n  "source_id": 90071992547409931\n}\n')).toBe(true);
    expect(after).not.toContain("invalidReason");
    expect(parseRedrawExecutionPolicy(file(after))).toEqual(policy);
  });

  it.each([
    ["the policy", (f: ReturnType<typeof file>) => withRedrawExecutionPolicy(f, policy), "redraw_execution_policy"],
    ["the style prompt", (f: ReturnType<typeof file>) => withRedrawStylePrompt(f, "ink"), "redraw_style_prompt"],
    ["the aspect ratio", (f: ReturnType<typeof file>) => withRedrawAspectRatio(f, "4:3"), "video_resolution"],
  ])(
    "lay out a compact or tab-indented file in two spaces with a final line feed when writing %s",
    (_n, write, key) => {
      for (const before of [
        '{"video_model":"m","budget":1.50,"redraw_style_prompt":"old","video_resolution":{}}',
        '{\n\t"video_model": "m",\n\t"budget": 1.50,\n\t"redraw_style_prompt": "old",\n\t"video_resolution": {}\n}',
      ]) {
        const after = written(write(file(before)));
        const value = JSON.parse(after);
        expect(after).toBe(`${JSON.stringify(value, null, 2).replace('"budget": 1.5,', '"budget": 1.50,')}\n`);
        expect(Object.keys(value).slice(0, 4)).toEqual([
          "video_model",
          "budget",
          "redraw_style_prompt",
          "video_resolution",
        ]);
        expect(value[key]).not.toEqual(JSON.parse(before)[key]);
      }
    },
  );

  it.each([
    ["invalid JSON", "{", /JSON/],
    ["a list root", "[]", /^project_config.json root must be an object$/],
  ])("fail on %s", (_name, content, error) => {
    const result = withRedrawStylePrompt(file(content), "x");
    expect(result.ok).toBe(false);
    expect(!result.ok && result.error).toMatch(error);
  });

  it("a new configuration holds the skeleton in order with the policy", () => {
    const config = JSON.parse(newRedrawProjectConfig(policy)) as Record<string, unknown>;
    expect(Object.keys(config)).toEqual([
      "schemaVersion",
      "workflow",
      "source_videos",
      "redraw_target_description",
      "redraw_delivery_spec_confirmation",
      "redraw_style_prompt",
      "redraw_style_prompt_confirmation",
      "video_model",
      "video_model_confirmation",
      "redraw_target_language",
      "redraw_target_region",
      "redraw_execution_policy",
      "redraw_target",
    ]);
    expect(newRedrawProjectConfig(policy).endsWith("}\n")).toBe(true);
  });
});

describe("style prompt", () => {
  const stored = file('{"redraw_style_prompt": " ink wash ", "redraw_style_prompt_confirmation": {"ok": true}}');

  it.each([
    ["the same prompt keeps the confirmation", "ink wash", { ok: true }],
    ["a changed character clears it", "ink wasH", null],
  ])("%s", (_name, prompt, confirmation) => {
    const after = JSON.parse(written(withRedrawStylePrompt(stored, `  ${prompt} `))) as Record<string, unknown>;
    expect(after.redraw_style_prompt).toBe(prompt);
    expect(after.redraw_style_prompt_confirmation).toEqual(confirmation);
  });

  it.each([
    [stored.content, "ink wash"],
    ['{"redraw_style_prompt": 3}', ""],
    ["", ""],
    ["{", ""],
  ])("reads %s as %j", (content, prompt) => {
    expect(readRedrawStylePrompt(file(content))).toBe(prompt);
  });
});

describe("aspect ratio", () => {
  const vertical = { width: 720, height: 1280, aspect_ratio: "9:16", description: "竖屏9:16", name: "720_1280" };

  it("creates a configuration without a file and sets both resolutions in preset order", () => {
    const text = written(withRedrawAspectRatio(null, "9:16"));
    const config = JSON.parse(text) as Record<string, unknown>;
    expect(config.video_resolution).toEqual(vertical);
    expect(config.image_resolution).toEqual(vertical);
    expect(Object.keys(config.video_resolution as object)).toEqual(Object.keys(vertical));
    expect(config).not.toHaveProperty("redraw_execution_policy");
    expect(readRedrawAspectRatio(file(text))).toBe("9:16");
  });

  it("treats a blank file as an empty object", () => {
    expect(JSON.parse(written(withRedrawAspectRatio(file(" "), "4:3")))).toEqual({
      video_resolution: { width: 1112, height: 834, aspect_ratio: "4:3", description: "横屏4:3", name: "1112_834" },
      image_resolution: { width: 1112, height: 834, aspect_ratio: "4:3", description: "横屏4:3", name: "1112_834" },
    });
  });

  it.each([
    ['{"video_resolution": {"aspect_ratio": "2:1", "aspectRatio": "3:4"}, "aspect_ratio": "16:9"}', "3:4"],
    ['{"image_resolution": {"aspectRatio": "4:3"}}', "4:3"],
    ['{"video_resolution": "16:9", "aspectRatio": "9:16"}', "9:16"],
    ['{"aspect_ratio": "1:1"}', ""],
    ["{", ""],
  ])("reads %s as %j", (content, key) => {
    expect(readRedrawAspectRatio(file(content))).toBe(key);
  });
});

describe("readRedrawVideoModel", () => {
  const confirmation = {
    confirmed: true,
    source: " user ",
    model: "m1",
    catalog_fingerprint: "f",
    unit_credits: "12",
    price_unit: "per_second",
  };
  const read = (config: unknown) => readRedrawVideoModel(file(JSON.stringify(config)));

  it("is confirmed only when every condition holds", () => {
    expect(read({ video_model: " m1 ", video_model_confirmation: confirmation })).toEqual({
      model: "m1",
      confirmed: true,
      unitCredits: 12,
      priceUnit: "per_second",
    });
  });

  it.each([
    ["another price unit", { price_unit: "per_clip" }],
    ["a confirmation that is not exactly true", { confirmed: "true" }],
    ["another source", { source: "agent" }],
    ["another model", { model: "m2" }],
    ["no fingerprint", { catalog_fingerprint: " " }],
    ["negative credits", { unit_credits: -1 }],
  ])("is unconfirmed with %s", (_name, change) => {
    const state = read({ videoModel: "m1", videoModelConfirmation: { ...confirmation, ...change } });
    expect(state?.confirmed).toBe(false);
    expect(state?.model).toBe("m1");
  });

  it("still reads the credits of an unconfirmed price unit", () => {
    expect(read({ video_model: "m1", video_model_confirmation: { ...confirmation, price_unit: "per_clip" } })).toEqual({
      model: "m1",
      confirmed: false,
      unitCredits: 12,
      priceUnit: "per_clip",
    });
  });

  it.each([[""], ["{"], ["[]"]])("gives nothing for %j", (content) => {
    expect(readRedrawVideoModel(file(content))).toBeNull();
  });
});

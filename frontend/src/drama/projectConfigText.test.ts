import { describe, expect, it } from "vitest";
import { defaultDramaProjectConfig } from "./model/projectConfig";
import { projectConfigText } from "./projectConfigText";

const settings = { ...defaultDramaProjectConfig, deliveryVideoAspectRatio: "9:16", scriptLanguage: "en" as const };
const textOf = (before: string) => {
  const result = projectConfigText(settings, before, "Demo");
  if (!result.ok) throw new Error(result.error);
  return result.text;
};

describe("projectConfigText", () => {
  it("keeps the other members' order and number lexemes", () => {
    const before = '{\n  "version": 1.0,\n  "budget": 12345678901234567890,\n  "projectConfig": {}\n}\n';
    const after = textOf(before);
    expect(after.startsWith('{\n  "version": 1.0,\n  "budget": 12345678901234567890,\n  "projectConfig": {')).toBe(
      true,
    );
    expect(after.endsWith('\n  "projectName": "Demo"\n}\n')).toBe(true);
    expect(JSON.parse(after).projectConfig).toMatchObject({
      scriptLanguage: "英文剧本",
      delivery: { videoAspectRatio: "9:16" },
    });
  });

  it.each([
    ["no file yet", ""],
    ["a blank file", "  \n"],
    ["a document without a final line feed", '{\n  "keep": true\n}'],
  ])("writes two-space JSON with a final line feed for %s", (_case, before) => {
    const text = textOf(before);
    expect(text).toMatch(/^\{\n {2}"/);
    expect(text.endsWith("}\n")).toBe(true);
    expect(JSON.parse(text)).toMatchObject({ projectName: "Demo", projectConfig: { narrativeModeSchemaVersion: 1 } });
  });

  it.each([
    ["text that is not JSON", '{ "paths": { "assets": "资产" }, half'],
    ["a list", "[1, 2]"],
    ["a bare value", '"project"'],
  ])("refuses to replace %s", (_case, before) => {
    expect(projectConfigText(settings, before, "Demo")).toMatchObject({ ok: false });
  });
});

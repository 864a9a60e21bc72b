import { describe, expect, it } from "vitest";
import { defaultDramaProjectConfig } from "./model/projectConfig";
import { projectConfigText } from "./projectConfigText";

const settings = { ...defaultDramaProjectConfig, deliveryVideoAspectRatio: "9:16", scriptLanguage: "en" as const };

describe("projectConfigText", () => {
  it("keeps the other members' order and number lexemes", () => {
    const before = '{\n  "version": 1.0,\n  "budget": 12345678901234567890,\n  "projectConfig": {}\n}\n';
    const after = projectConfigText(settings, before, "Demo");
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
    ["a file that is not JSON", "{ half"],
  ])("writes a whole new document for %s", (_case, before) => {
    const doc = JSON.parse(projectConfigText(settings, before, "Demo"));
    expect(doc).toMatchObject({ projectName: "Demo", projectConfig: { narrativeModeSchemaVersion: 1 } });
  });
});

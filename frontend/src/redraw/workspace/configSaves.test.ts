import { beforeAll, describe, expect, it } from "vitest";
import type { WorkspaceFilePreview } from "../../bridge/records";
import { i18next } from "../../locales";
import { projectDisk, UNREADABLE } from "../../shared/lib/projectDiskFixture";
import { UnreadableFileError } from "../../shared/lib/textFile";
import { buildRedrawExecutionPolicy } from "../executionPolicy";
import {
  ConfigChangedError,
  saveRedrawAspectRatio,
  saveRedrawExecutionPolicy,
  saveRedrawStylePrompt,
} from "./configSaves";

const CONFIG = "project_config.json";
const preview = (path: string, content: string) => ({ path, content }) as WorkspaceFilePreview;

beforeAll(() => i18next.changeLanguage("en"));

const policy = buildRedrawExecutionPolicy({ mode: "guided", now: new Date("2026-03-04T05:06:07.008Z"), policyId: "p" });

describe("saving the redraw configuration", () => {
  it("creates the file when the read finds nothing there", async () => {
    const disk = projectDisk({});
    const saved = await saveRedrawAspectRatio({ io: disk.files, loaded: null }, "9:16");
    expect(disk.writes).toEqual([CONFIG]);
    expect(JSON.parse(disk.stored.get(CONFIG) as string).video_resolution).toEqual({
      width: 720,
      height: 1280,
      aspect_ratio: "9:16",
      description: "竖屏9:16",
      name: "720_1280",
    });
    expect(saved.path).toBe(CONFIG);
  });

  it.each([
    [
      "an aspect ratio",
      (context: Parameters<typeof saveRedrawAspectRatio>[0]) => saveRedrawAspectRatio(context, "4:3"),
    ],
    [
      "an execution policy",
      (context: Parameters<typeof saveRedrawAspectRatio>[0]) => saveRedrawExecutionPolicy(context, policy),
    ],
  ])("edits a file the agent wrote after the last listing when saving %s", async (_name, save) => {
    const agents = {
      video_model: "sd2.0-720p",
      video_model_confirmation: { confirmed: true, source: "user", model: "sd2.0-720p" },
      agent_notes: ["keep"],
    };
    const disk = projectDisk({ [CONFIG]: JSON.stringify(agents) });
    await save({ io: disk.files, loaded: null });
    const after = disk.stored.get(CONFIG) as string;
    expect(JSON.parse(after)).toMatchObject(agents);
    expect(after.endsWith("\n}\n")).toBe(true);
  });

  it("reports a file it cannot read and leaves it alone", async () => {
    const disk = projectDisk({ [CONFIG]: UNREADABLE });
    await expect(saveRedrawExecutionPolicy({ io: disk.files, loaded: null }, policy)).rejects.toThrow(
      new UnreadableFileError(CONFIG, "无效输入: 文件不是 UTF-8 文本"),
    );
    expect(disk.writes).toEqual([]);
    expect(disk.stored.get(CONFIG)).toBe(UNREADABLE);
  });

  it("keeps the other members, their order and number lexemes", async () => {
    const before = '{\n  "budget": 1.50,\n  "redraw_execution_policy": null,\n  "video_model": "sd2.0-720p"\n}\n';
    const disk = projectDisk({ [CONFIG]: before });
    await saveRedrawExecutionPolicy({ io: disk.files, loaded: null }, policy);
    const after = disk.stored.get(CONFIG) as string;
    expect(after.startsWith('{\n  "budget": 1.50,\n  "redraw_execution_policy": {')).toBe(true);
    expect(after.endsWith('  },\n  "video_model": "sd2.0-720p"\n}\n')).toBe(true);
    expect(JSON.parse(after).redraw_execution_policy.policyId).toBe("p");
  });

  it.each([
    ["a style prompt", (context: Parameters<typeof saveRedrawStylePrompt>[0]) => saveRedrawStylePrompt(context, "ink")],
    [
      "an aspect ratio",
      (context: Parameters<typeof saveRedrawStylePrompt>[0]) => saveRedrawAspectRatio(context, "4:3"),
    ],
  ])("does not write %s over a change made since the read", async (_name, save) => {
    const disk = projectDisk({ [CONFIG]: '{"redraw_style_prompt": "old"}' });
    const theirs = '{"redraw_style_prompt": "theirs"}';
    disk.afterNextRead(() => disk.stored.set(CONFIG, theirs));
    await expect(save({ io: disk.files, loaded: preview(CONFIG, "{}") })).rejects.toThrow(/another writer/);
    expect(disk.writes).toEqual([]);
    expect(disk.stored.get(CONFIG)).toBe(theirs);
  });

  it("writes a style prompt only over the configuration the page loaded", async () => {
    const loaded = '{"redraw_style_prompt": "old", "budget": 1}';
    const disk = projectDisk({ [CONFIG]: loaded });
    const read = await disk.files.read(CONFIG);
    // The agent rewrites the prompt after the page read the file, before the save.
    const theirs = '{"redraw_style_prompt": "theirs", "budget": 1}';
    disk.stored.set(CONFIG, theirs);
    const error = await saveRedrawStylePrompt({ io: disk.files, loaded: read }, "ink").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ConfigChangedError);
    expect((error as ConfigChangedError).current?.content).toBe(theirs);
    expect(disk.stored.get(CONFIG)).toBe(theirs);

    await saveRedrawStylePrompt({ io: disk.files, loaded: (error as ConfigChangedError).current }, "ink");
    expect(JSON.parse(disk.stored.get(CONFIG) as string)).toMatchObject({ redraw_style_prompt: "ink", budget: 1 });
  });

  it("refuses a style prompt without a loaded configuration", async () => {
    const disk = projectDisk({ [CONFIG]: "{}" });
    await expect(saveRedrawStylePrompt({ io: disk.files, loaded: null }, "ink")).rejects.toThrow(/not loaded/);
    expect(disk.writes).toEqual([]);
  });
});

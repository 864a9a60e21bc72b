import { beforeAll, describe, expect, it } from "vitest";
import type { WorkspaceEntry, WorkspaceFilePreview } from "../../bridge/records";
import { i18next } from "../../locales";
import { buildRedrawExecutionPolicy } from "../executionPolicy";
import {
  saveRedrawAspectRatio,
  saveRedrawExecutionPolicy,
  saveRedrawStylePrompt,
  type ConfigFileIo,
} from "./configSaves";

const CONFIG = "project_config.json";
const listed: WorkspaceEntry[] = [{ name: CONFIG, path: CONFIG, isDir: false, size: null, modifiedAt: "" }];
const preview = (path: string, content: string) => ({ path, content }) as WorkspaceFilePreview;

/**
 * A project folder in memory that behaves like the native commands: create
 * writes the named file, replacing one that exists. `onRead` lets another
 * writer act after each read.
 */
function folder(files: Record<string, string>, options: { failRead?: boolean; onRead?(): void } = {}) {
  const calls: string[] = [];
  const io: ConfigFileIo = {
    async read(path) {
      calls.push(`read ${path}`);
      if (options.failRead || !(path in files)) throw new Error("读取失败");
      const file = preview(path, files[path]);
      options.onRead?.();
      return file;
    },
    async write(path, content) {
      calls.push(`write ${path}`);
      files[path] = content;
      return preview(path, content);
    },
    async create(fileName, targetDirectory, contentBase64) {
      calls.push(`create ${targetDirectory}/${fileName}`);
      const path = targetDirectory ? `${targetDirectory}/${fileName}` : fileName;
      files[path] = new TextDecoder().decode(Uint8Array.from(atob(contentBase64), (c) => c.charCodeAt(0)));
      return { name: fileName, path, isDir: false, size: null, modifiedAt: "" };
    },
  };
  return { io, files, calls };
}

beforeAll(() => i18next.changeLanguage("en"));

const policy = buildRedrawExecutionPolicy({ mode: "guided", now: new Date("2026-03-04T05:06:07.008Z"), policyId: "p" });

describe("saving the redraw configuration", () => {
  it("creates the file when it cannot be read and is not listed", async () => {
    const { io, files, calls } = folder({});
    const saved = await saveRedrawAspectRatio({ io, loaded: null, entries: [] }, "9:16");
    expect(calls).toEqual([`read ${CONFIG}`, `create /${CONFIG}`, `read ${CONFIG}`]);
    expect(JSON.parse(files[CONFIG]).video_resolution).toEqual({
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
    const { io, files } = folder({ [CONFIG]: JSON.stringify(agents) });
    await save({ io, loaded: null, entries: [] });
    expect(JSON.parse(files[CONFIG])).toMatchObject(agents);
    expect(files[CONFIG].endsWith("\n}\n")).toBe(true);
  });

  it("reports a failed read of a listed file and leaves it alone", async () => {
    const { io, files, calls } = folder({ [CONFIG]: '{"keep": true}' }, { failRead: true });
    await expect(saveRedrawExecutionPolicy({ io, loaded: null, entries: listed }, policy)).rejects.toThrow("读取失败");
    expect(calls).toEqual([`read ${CONFIG}`]);
    expect(files[CONFIG]).toBe('{"keep": true}');
  });

  it("keeps the other members, their order and number lexemes", async () => {
    const before = '{\n  "budget": 1.50,\n  "redraw_execution_policy": null,\n  "video_model": "sd2.0-720p"\n}\n';
    const { io, files } = folder({ [CONFIG]: before });
    await saveRedrawExecutionPolicy({ io, loaded: null, entries: listed }, policy);
    const after = files[CONFIG];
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
    const files: Record<string, string> = { [CONFIG]: '{"redraw_style_prompt": "old"}' };
    let reads = 0;
    const theirs = '{"redraw_style_prompt": "theirs"}';
    const { io, calls } = folder(files, { onRead: () => (reads++ === 0 ? (files[CONFIG] = theirs) : undefined) });
    await expect(save({ io, loaded: preview(CONFIG, "{}"), entries: listed })).rejects.toThrow(/another writer/);
    expect(calls.filter((c) => c.startsWith("write"))).toEqual([]);
    expect(files[CONFIG]).toBe(theirs);
  });

  it("refuses a style prompt without a loaded configuration", async () => {
    const { io, calls } = folder({ [CONFIG]: "{}" });
    await expect(saveRedrawStylePrompt({ io, loaded: null, entries: listed }, "ink")).rejects.toThrow(/not loaded/);
    expect(calls).toEqual([]);
  });
});

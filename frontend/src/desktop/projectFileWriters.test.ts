// Every page writer of a file the agent also writes, with the reader of the
// same file, over the file's three forms (plain, a byte-order mark, CRLF line
// ends) and the states an unlucky save meets: the file as it was read, a file
// that cannot be read, a change made between the read and the write, and a
// file absent at the read but created before the write. The writer keeps the
// form, the reader reads what the writer wrote, and nothing the agent wrote
// is ever lost.
import { beforeAll, describe, expect, it } from "vitest";
import { projectConfigText, saveDramaProjectConfig } from "../drama/projectConfigText";
import { defaultDramaProjectConfig, readDramaProjectConfig } from "../drama/model/projectConfig";
import { i18next } from "../locales";
import { buildRedrawExecutionPolicy, parseRedrawExecutionPolicy } from "../redraw/executionPolicy";
import { readRedrawAspectRatio } from "../redraw/projectConfig";
import { saveRedrawAspectRatio, saveRedrawExecutionPolicy } from "../redraw/workspace/configSaves";
import { groupIdsOfPlan } from "../redraw/workspace/episodes";
import { rewriteGroupReferences, type ReferenceGroup } from "../canvas/groupReferences";
import { savePromptFile } from "../canvas/inspector/promptFileSave";
import { findPrompt, type InspectorSelection } from "../canvas/inspector/promptSources";
import type { CanvasMediaRef, EpisodeAsset } from "../canvas/media";
import { formatJsonFile } from "../shared/lib/jsonEdit";
import { parseJsonText } from "../shared/lib/projectPath";
import { projectDisk, UNREADABLE, type ProjectDisk } from "../shared/lib/projectDiskFixture";
import {
  decodeText,
  encodeText,
  guardedWrite,
  readTextFile,
  textFormOf,
  type TextForm,
  type WorkspaceFiles,
} from "../shared/lib/textFile";

beforeAll(() => i18next.changeLanguage("en"));

const FORMS: Array<[string, TextForm]> = [
  ["plain", { bom: false, lineEnd: "\n" }],
  ["with a byte-order mark", { bom: true, lineEnd: "\n" }],
  ["with CRLF line ends", { bom: false, lineEnd: "\r\n" }],
];

const lei: EpisodeAsset = {
  id: "character:李雷",
  kind: "character",
  name: "李雷",
  detail: "",
  path: "资产/角色/李雷.png",
};
const group1: ReferenceGroup = {
  id: "EP01:GROUP01",
  groupKey: "GROUP01",
  groupLabel: "GROUP01",
  groupNumber: 1,
  references: [],
};
const character: InspectorSelection = {
  id: "x",
  assetName: "李雷",
  media: { id: "m", path: "目标资产/角色/李雷.png", name: "李雷.png", role: "image" } as CanvasMediaRef,
  mediaLabel: "主图",
  promptKind: "character-main",
  promptEnabled: true,
  workflow: "drama",
};
const policy = buildRedrawExecutionPolicy({ mode: "guided", now: new Date("2026-03-04T05:06:07.008Z"), policyId: "p" });

/** The episode canvas's edit as it runs: the file it holds, rewritten, written under guard. */
async function connectAsset(files: WorkspaceFiles, path: string, format: (text: string) => string) {
  const file = await files.read(path);
  const rewrite = rewriteGroupReferences({
    asset: lei,
    content: file.content,
    group: group1,
    groups: [group1],
    operation: "add",
    now: 1,
  });
  if (!rewrite.changed) throw new Error("the canvas found nothing to connect");
  return guardedWrite(files, file, format(rewrite.content));
}

const VIDEO_PROMPTS =
  '{\n  "groups": [\n    {\n      "groupId": "GROUP01",\n      "prompt": "p",\n      "agent_notes": "keep"\n    }\n  ]\n}\n';

/** The names of the assets the first group of a video-prompt file references. */
const connectedNames = (content: string) =>
  (
    parseJsonText(content) as { groups: Array<{ reference_asset_infos?: Array<{ name: string }> }> }
  ).groups[0].reference_asset_infos?.map((r) => r.name);

interface Writer {
  name: string;
  path: string;
  /** The file as the agent wrote it (plain form); its "agent_notes" must survive. */
  doc: string;
  save(files: WorkspaceFiles): Promise<unknown>;
  /** The reader of the same file, and what it reads once the writer saved. */
  read(text: string): unknown;
  expected: unknown;
}

const WRITERS: Writer[] = [
  {
    name: "redraw aspect save",
    path: "project_config.json",
    doc: '{\n  "schemaVersion": 1,\n  "agent_notes": "keep"\n}\n',
    save: (files) => saveRedrawAspectRatio({ io: files, loaded: null }, "9:16"),
    read: (content) => readRedrawAspectRatio({ path: "project_config.json", content }),
    expected: "9:16",
  },
  {
    name: "redraw Apply mode",
    path: "project_config.json",
    doc: '{\n  "redraw_execution_policy": null,\n  "agent_notes": "keep"\n}\n',
    save: (files) => saveRedrawExecutionPolicy({ io: files, loaded: null }, policy),
    read: (content) => parseRedrawExecutionPolicy({ path: "project_config.json", content }).policyId,
    expected: "p",
  },
  {
    name: "drama settings save",
    path: ".mirevak/project.json",
    doc: '{\n  "projectName": "P",\n  "projectConfig": {},\n  "agent_notes": "keep"\n}\n',
    save: (files) =>
      saveDramaProjectConfig(
        files,
        ".mirevak/project.json",
        null,
        { ...defaultDramaProjectConfig, aspectRatio: "9:16" },
        "P",
      ),
    read: (content) => readDramaProjectConfig({ path: ".mirevak/project.json", content }).aspectRatio,
    expected: "9:16",
  },
  {
    name: "prompt inspector, definition file",
    path: "目标资产/角色/角色定义.json",
    doc: '[\n  {\n    "name": "李雷",\n    "main_image_prompt": "旧",\n    "agent_notes": "keep"\n  }\n]\n',
    save: (files) =>
      savePromptFile(
        files,
        { path: "目标资产/角色/角色定义.json", target: "record", at: [0], field: "main_image_prompt" },
        null,
        character,
        "新",
      ),
    read: (content) => findPrompt("目标资产/角色/角色定义.json", content, character)?.text,
    expected: "新",
  },
  {
    name: "drama episode canvas, connecting an asset",
    path: "分镜/ep01 视频提示词.json",
    doc: VIDEO_PROMPTS,
    save: (files) => connectAsset(files, "分镜/ep01 视频提示词.json", (text) => text),
    read: connectedNames,
    expected: ["李雷"],
  },
  {
    name: "redraw episode canvas, connecting an asset",
    path: "video-clips/ep01-video-prompts.json",
    doc: VIDEO_PROMPTS,
    save: (files) => connectAsset(files, "video-clips/ep01-video-prompts.json", formatJsonFile),
    read: connectedNames,
    expected: ["李雷"],
  },
  {
    name: "workspace editor",
    path: "notes.md",
    doc: "# Notes\nagent_notes: keep\n",
    save: async (files) => {
      const read = await readTextFile(files, "notes.md");
      if (read.kind !== "text") throw new Error(read.kind === "unreadable" ? read.error : "absent");
      return guardedWrite(files, read.file, `${read.text}typed by the user\n`);
    },
    read: (content) => decodeText(content).endsWith("typed by the user\n"),
    expected: true,
  },
];

type State = "as read" | "unreadable" | "changed since read" | "absent, created meanwhile";
const STATES: State[] = ["as read", "unreadable", "changed since read", "absent, created meanwhile"];

const cases = WRITERS.flatMap((writer) =>
  FORMS.flatMap(([formName, form]) => STATES.map((state) => [writer.name, formName, state, writer, form] as const)),
);

describe("page writers and readers of the agent's files", () => {
  it.each(cases)("%s, file %s, %s", async (_writer, _form, state, writer, form) => {
    const original = encodeText(writer.doc, form);
    const agentsLater = encodeText(writer.doc.replace('"keep"', '"agent v2"').replace(": keep", ": agent v2"), form);
    const disk: ProjectDisk = projectDisk(
      state === "absent, created meanwhile" ? {} : { [writer.path]: state === "unreadable" ? UNREADABLE : original },
    );
    if (state === "changed since read") disk.afterNextRead(() => disk.stored.set(writer.path, agentsLater));
    if (state === "absent, created meanwhile") disk.afterNextRead(() => disk.stored.set(writer.path, original));

    const outcome = await writer.save(disk.files).then(
      (result) => result,
      (error: Error) => error,
    );

    if (state === "as read") {
      expect(outcome).not.toBeInstanceOf(Error);
      const after = disk.stored.get(writer.path) as string;
      expect(textFormOf(after)).toEqual(form);
      expect(writer.read(after)).toEqual(writer.expected);
      expect(decodeText(after)).toContain("agent_notes");
      expect(decodeText(after)).toContain("keep");
      // The reader reads every form of the file alike.
      expect(writer.read(original)).toEqual(writer.read(writer.doc));
      return;
    }
    expect(disk.writes).toEqual([]);
    if (state === "unreadable") {
      expect(disk.stored.get(writer.path)).toBe(UNREADABLE);
      expect(String((outcome as Error).message)).toContain("UTF-8");
    } else {
      expect(disk.stored.get(writer.path)).toBe(state === "changed since read" ? agentsLater : original);
    }
  });

  it.each(FORMS)("a grouping plan %s counts its groups", (_name, form) => {
    const plan = '{\n  "groups": [\n    { "group_id": "GROUP01" },\n    { "group_id": "GROUP02" }\n  ]\n}\n';
    expect(groupIdsOfPlan(encodeText(plan, form))).toEqual(["GROUP01", "GROUP02"]);
  });

  it("a drama document that is not a JSON object is never written over", async () => {
    const disk = projectDisk({ ".mirevak/project.json": "agent's notes, not JSON\n" });
    const result = await saveDramaProjectConfig(
      disk.files,
      ".mirevak/project.json",
      null,
      defaultDramaProjectConfig,
      "P",
    );
    expect(result.kind).toBe("invalid");
    expect(disk.writes).toEqual([]);
    expect(projectConfigText(defaultDramaProjectConfig, "\uFEFF{}", "P").ok).toBe(true);
  });
});

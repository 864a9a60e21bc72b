import { describe, expect, it, vi } from "vitest";
import type { ChatAttachment } from "../attachments/attachmentKinds";
import { bestMatch, parseSlashCommand, runSlashCommand, type SlashContext, type SlashProject } from "./slashCommands";
import { applySuggestion, composerSuggestions, skillsStillNamed } from "./suggestions";

const files: ChatAttachment[] = [
  { name: "first.md", path: "notes/first.md" },
  { name: "cover.png", path: "art/cover.png" },
  { name: "final.zip", path: "final.zip" },
  { name: "refs", path: "/data/refs", externalPath: "/data/refs", isDirectory: true, mode: "external_reference" },
];
const skill = { name: "picture-book-story-video", path: "agent-skills/picture-book-story-video/SKILL.md" };
const labels = (text: string, caret = text.length, projectTypeId: string | null = null) =>
  composerSuggestions(text, caret, { attachments: files, skills: [skill], projectTypeId })?.items.map((i) => i.label) ??
  null;

describe("composer suggestions", () => {
  it.each([
    ["@fi", undefined, ["@file1", "@file2"]],
    ["see @", undefined, ["@file1", "@image1", "@file2", "@folder1"]],
    ["@IMAGE", undefined, ["@image1"]],
    ["@refs", undefined, ["@folder1"]],
    ["@nothing", undefined, null],
    ["mail@fi", undefined, ["@file1", "@file2"]],
    ["@fi rest", 3, ["@file1", "@file2"]],
    ["@f x", 4, null], // white space between the at-sign and the caret
    ["no mention", undefined, null],
    ["@fi", -1, null],
  ] as const)("%s with the caret at %s offers %j", (text, caret, expected) => {
    expect(labels(text, caret)).toEqual(expected);
  });

  it("extends a mention over the word behind the caret and replaces it whole", () => {
    const text = "look @fir_st-x now";
    const attachments = [{ name: "fir_st-x.md", path: "fir_st-x.md" }];
    const found = composerSuggestions(text, 8, { attachments, skills: [], projectTypeId: null })!;
    expect(text.slice(found.token.start, found.token.end)).toBe("@fir_st-x");
    expect(applySuggestion(text, found.token, found.items[0])).toEqual({ text: "look @file1  now", caret: 12 });
  });

  it.each([
    ["#pic", "mirevak_studio", ["picture-book-story-video"]],
    ["#picture-book-story-video-long", "mirevak_studio", ["picture-book-story-video"]],
    ["#绘", "mirevak_studio", ["picture-book-story-video"]],
    ["#pic", "drama-gen", null],
    ["#", "mirevak_studio", null],
    ["#video", "mirevak_studio", null],
    ["a#pic", "mirevak_studio", null],
  ] as const)("skill suggestion for %s in %s", (text, type, expected) => {
    expect(labels(text, text.length, type)).toEqual(expected);
  });

  it("inserts the skill as a dollar name and keeps it chosen only while the text names it", () => {
    const found = composerSuggestions("make #pic", 9, {
      attachments: [],
      skills: [skill],
      projectTypeId: "mirevak_studio",
    })!;
    const next = applySuggestion("make #pic", found.token, found.items[0]);
    expect(next.text).toBe("make $picture-book-story-video ");
    expect(skillsStillNamed([skill], next.text)).toEqual([skill]);
    expect(skillsStillNamed([skill], "make a book")).toEqual([]);
  });
});

describe("slash commands", () => {
  it.each([
    ["/help", { name: "help", args: "" }],
    ["/MODEL  gpt 5 ", { name: "model", args: "gpt 5" }],
    ["/workspace/x", { name: "workspace", args: "/x" }],
    ["/model\ngpt", null],
    ["hello /help", null],
  ])("parses %j", (text, expected) => {
    expect(parseSlashCommand(text)).toEqual(expected);
  });

  it("prefers an exact match, else the shortest-named partial one", () => {
    const models = [
      { id: "m1", name: "gpt-long-name" },
      { id: "m2", name: "gpt-5" },
      { id: "m3", name: "GPT" },
    ];
    const fields = (m: (typeof models)[number]) => ({ name: m.name, exact: [m.id, m.name], partial: [m.name] });
    expect(bestMatch(models, " gpt ", fields)?.id).toBe("m3");
    expect(bestMatch(models.slice(0, 2), "gpt", fields)?.id).toBe("m2");
    expect(bestMatch(models, "M1", fields)?.id).toBe("m1");
    expect(bestMatch(models, "claude", fields)).toBeNull();
  });

  const project = { id: "p1", name: "Film", path: "/home/u/Film" };
  function context(conversationOpen = false) {
    const calls: string[] = [];
    const ctx: SlashContext<SlashProject> = {
      models: [
        { id: "a", name: "gpt-5-mini", description: "Mirevak Gateway · gpt-5-mini" },
        { id: "b", name: "gpt-5", description: "Mirevak Gateway · gpt-5" },
      ],
      projects: [project, { id: "p2", name: "Film archive", path: "/home/u/Old" }],
      conversationOpen,
      t: (key, options) => (options ? `${key} ${JSON.stringify(options)}` : key),
      notify: {
        info: (text) => calls.push(`info ${text}`),
        success: (text) => calls.push(`success ${text}`),
        error: (text) => calls.push(`error ${text}`),
      },
      selectModel: (m) => calls.push(`model ${m.id}`),
      selectProject: (p) => calls.push(`project ${p.id}`),
      clearComposer: () => calls.push("clear"),
    };
    return { ctx, calls };
  }

  it.each([
    [
      "/help",
      false,
      ['info agent.desktop.slash.help {"commands":"/help, /model, /workspace, /compact, /skills, /goal"}', "clear"],
    ],
    ["/model", false, ["info agent.desktop.slash.modelUsage"]],
    ["/model gpt", false, ["model b", 'success agent.desktop.slash.modelSwitched {"model":"gpt-5"}', "clear"]],
    ["/model claude", false, ['error agent.desktop.slash.modelNotFound {"query":"claude"}']],
    ["/workspace film", true, ["info agent.desktop.slash.workspaceLocked", "clear"]],
    ["/workspace", false, ["info agent.desktop.slash.workspaceUsage"]],
    [
      "/workspace old",
      false,
      ["clear", "project p2", 'success agent.desktop.slash.workspaceSwitched {"project":"Film archive"}'],
    ],
    [
      "/workspace FILM",
      false,
      ["clear", "project p1", 'success agent.desktop.slash.workspaceSwitched {"project":"Film"}'],
    ],
    ["/workspace none", false, ['error agent.desktop.slash.workspaceNotFound {"query":"none"}']],
  ] as const)("%s (conversation open: %s)", (text, open, expected) => {
    const { ctx, calls } = context(open);
    expect(runSlashCommand(text, ctx)).toBe(true);
    expect(calls).toEqual(expected);
  });

  it.each(["/compact", "/skills", "/goal ship it", "plain text"])("leaves %j to the agent", (text) => {
    const { ctx, calls } = context();
    const spy = vi.fn();
    expect(runSlashCommand(text, { ...ctx, clearComposer: spy })).toBe(false);
    expect(calls).toEqual([]);
    expect(spy).not.toHaveBeenCalled();
  });
});

// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ProjectRecord, WorkspaceEntry } from "../bridge";
import { projectRecord, workspaceEntries } from "../bridge/recordFixtures";
import "../locales/i18n";
import { holdUnsavedEdit } from "../shared/lib/unsavedEdits";
import type { DesktopCore } from "./state/desktopCore";
import { useDesktopNavigation } from "./state/useDesktopNavigation";
import { useDramaDesk } from "./useDramaDesk";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../bridge", async (original) => ({ ...(await original()), invokeCommand: invoke }));
vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn(), info: vi.fn(), warning: vi.fn() } }));
import { toast } from "sonner";

const project = projectRecord({
  id: "p1",
  name: "Night market",
  path: "/work/night-market",
  projectType: "drama-gen",
  workflowSkillPath: "drama-gen/SKILL.md",
});

/** The desktop state both hooks work on, reduced to what they touch. */
function fakeCore(prompt: string) {
  const composer = {
    prompt,
    draft: prompt,
    flushCurrentDraft: vi.fn(async () => true),
    loadDraftInto: vi.fn(async () => undefined),
    clear: vi.fn(),
    setPrompt: vi.fn(),
    setSendError: vi.fn(),
    offer: vi.fn(),
    endQueuedEdit: vi.fn(),
  };
  const draftWriter = { schedule: vi.fn(), saveNow: vi.fn(async () => undefined) };
  const core = {
    persistence: { projectConversations: {}, setProjectConversations: vi.fn(), draftWriter },
    projects: { projects: [project], dbProjects: [project], projectsLoaded: true, addProject: vi.fn() },
    lists: { reloadProject: vi.fn() },
    selection: {
      selectedProjectId: null,
      selectedConversationId: null,
      setProject: vi.fn(),
      setSelectedConversationId: vi.fn(),
    },
    typeChoice: {
      types: [],
      selectedType: null,
      pendingWorkflowPath: null,
      pickType: vi.fn(() => null),
      setPendingWorkflowPath: vi.fn(),
    },
    composer,
    dialogs: { setModelRequired: vi.fn() },
  } as unknown as DesktopCore;
  return { core, composer, draftWriter };
}

const NO_FILES: WorkspaceEntry[] = [];

/** The navigation and the drama side of the desktop for one current project. */
function renderDesktop(prompt = "", options: { holdsSending?(): boolean; selectedModelId?: string } = {}) {
  const { core, composer, draftWriter } = fakeCore(prompt);
  const reload = vi.fn(async () => undefined);
  const sendInstruction = vi.fn(async () => true);
  const hook = renderHook(
    ({ current, index = NO_FILES }: { current: ProjectRecord | null; index?: WorkspaceEntry[] | null }) => {
      const workspace = { index, loading: false, error: null, reload };
      const navigation = useDesktopNavigation(core, { resumeLatestTask: () => undefined });
      const drama = useDramaDesk(core, {
        project: current,
        workflow: current ? "drama" : null,
        workspace,
        memberRegion: null,
        navigation,
        sendInstruction,
        workflowPath: null,
        holdsSending: options.holdsSending,
        selectedModelId: options.selectedModelId ?? null,
        conversationBusy: () => false,
        createdConversation: { current: null },
        openCanvas: () => undefined,
      });
      return { navigation, drama: drama.handlers };
    },
    { initialProps: { current: null } as { current: ProjectRecord | null; index?: WorkspaceEntry[] | null } },
  );
  return { ...hook, composer, draftWriter, sendInstruction };
}

const ensureCalls = () => invoke.mock.calls.filter(([command]) => command === "project_ensure_drama_workspace");

beforeEach(() => {
  invoke.mockReset();
  invoke.mockImplementation(async (command: string) => {
    if (command === "project_read_workspace_file") throw new Error("missing");
    return {};
  });
});

describe("a project made in the create dialog", () => {
  it("is passed over once by the drama folder preparation, and prepared on a later trigger", async () => {
    const view = renderDesktop();
    act(() => view.result.current.navigation.projectCreated(project, { keepComposer: false }));
    await act(async () => view.rerender({ current: project }));
    expect(ensureCalls()).toEqual([]);

    await act(async () => view.rerender({ current: { ...project } }));
    expect(ensureCalls()).toEqual([
      ["project_ensure_drama_workspace", { projectId: "p1", projectName: "Night market" }],
    ]);
  });

  it("is prepared as soon as its folder's index is known", async () => {
    const view = renderDesktop();
    act(() => view.result.current.navigation.projectCreated(project, { keepComposer: false }));
    await act(async () => view.rerender({ current: project, index: null }));
    expect(ensureCalls()).toEqual([]);
    await act(async () => view.rerender({ current: project, index: NO_FILES }));
    expect(ensureCalls()).toHaveLength(1);
    // Once its drama files are listed, further answers of the index prepare nothing more.
    await act(async () => view.rerender({ current: project, index: workspaceEntries([".mirevak/workbench.json"]) }));
    expect(ensureCalls()).toHaveLength(1);
  });

  it("does not pass over a project that came from elsewhere", async () => {
    const view = renderDesktop();
    act(() => view.result.current.navigation.projectCreated(project));
    await act(async () => view.rerender({ current: project }));
    expect(ensureCalls()).toHaveLength(1);
  });

  it("keeps what a send left in the composer, else starts from the project's own draft", () => {
    const kept = renderDesktop("Write the pilot");
    act(() => kept.result.current.navigation.projectCreated(project, { keepComposer: true }));
    expect(kept.composer.clear).not.toHaveBeenCalled();
    expect(kept.draftWriter.schedule).toHaveBeenCalledWith(
      { projectId: "p1", conversationId: null },
      "Write the pilot",
    );

    const fresh = renderDesktop("Something else");
    act(() => fresh.result.current.navigation.projectCreated(project, { keepComposer: false }));
    expect(fresh.composer.clear).toHaveBeenCalled();
    expect(fresh.composer.loadDraftInto).toHaveBeenCalledWith("p1", null);
    expect(fresh.draftWriter.schedule).not.toHaveBeenCalled();
  });

  // The project shown holds an unsaved edit: the user is asked before the view moves to the new project.
  it.each([
    ["keeps editing", false],
    ["saves or discards", true],
  ])("is only listed while the user %s", async (_, leaves) => {
    const ask = vi.fn(async () => leaves);
    const release = holdUnsavedEdit(ask);
    try {
      const view = renderDesktop("Draft");
      const core = view.result.current;
      await act(async () => core.navigation.projectCreated(project, { keepComposer: false }));
      expect(ask).toHaveBeenCalledWith("project");
      expect(view.composer.clear).toHaveBeenCalledTimes(leaves ? 1 : 0);
      expect(view.composer.loadDraftInto).toHaveBeenCalledTimes(leaves ? 1 : 0);
    } finally {
      release();
    }
  });
});

describe("a drama set-up that fails", () => {
  it("is told once however often the index answers, and again for another failure or a later visit", async () => {
    const failures: Array<(error: Error) => void> = [];
    invoke.mockImplementation(async (command: string) => {
      if (command === "project_ensure_drama_workspace") return new Promise((_resolve, reject) => failures.push(reject));
      throw new Error("missing");
    });
    const told = vi.mocked(toast.error);
    told.mockClear();
    const failLatest = async (text: string) => {
      await act(async () => failures.at(-1)!(new Error(text)));
    };
    const answer = (current: ProjectRecord | null) => act(async () => view.rerender({ current, index: [] }));
    const view = renderDesktop();
    // Two answers of the index before the set-up fails, then one after it: one failure, one notice.
    await answer(project);
    await answer(project);
    await failLatest("IO 错误: .mirevak/project_manifest.json: 文件不是 UTF-8 文本");
    await answer(project);
    await failLatest("IO 错误: .mirevak/project_manifest.json: 文件不是 UTF-8 文本");
    expect(ensureCalls()).toHaveLength(2);
    expect(told).toHaveBeenCalledTimes(1);
    expect(String(told.mock.calls[0][0])).toContain("project_manifest.json");
    // A different failure is news; so is the same one after the user left the project and came back.
    await answer(project);
    await failLatest("路径不是文件");
    await answer(null);
    await answer(project);
    await failLatest("路径不是文件");
    expect(told).toHaveBeenCalledTimes(3);
  });
});

describe("instructions the drama panel puts in the composer", () => {
  it.each([
    ["held by the send gate waits in the composer and is reported unsent", true, false],
    ["passed by the send gate goes out", false, true],
  ])("a canvas instruction %s", async (_name, held, sent) => {
    const view = renderDesktop("", { holdsSending: () => held, selectedModelId: "m1" });
    await act(async () => view.rerender({ current: project }));
    let answer: boolean | undefined;
    await act(async () => {
      answer = await view.result.current.drama.onSubmitAgentInstruction(" Generate the storyboard ");
    });
    expect(answer).toBe(sent);
    // A sent instruction goes on its own path: the composer's text, attachments and draft are not its way out.
    expect(view.sendInstruction.mock.calls).toEqual(sent ? [["Generate the storyboard", "drama-gen/SKILL.md"]] : []);
    expect(view.composer.setPrompt).not.toHaveBeenCalled();
    // Held, it is offered in the new chat of the project, whose draft the composer keeps.
    expect(view.composer.offer.mock.calls).toEqual(
      sent ? [] : [["Generate the storyboard", null, { projectId: "p1", conversationId: null }]],
    );
  });

  it("offers an unfinished asset change with a hint after it, and other texts without one", async () => {
    const view = renderDesktop();
    await act(async () => view.rerender({ current: project }));
    const { onRequestAgentInstruction } = view.result.current.drama;
    const cases: Array<[string, string | null]> = [
      ["  我想让 AI 辅助我把角色「阿梅」变得：", "我想让 AI 辅助我把角色「阿梅」变得："],
      ['i want ai to help make prop "Lantern":', 'i want ai to help make prop "Lantern":'],
      ["我想让 AI 辅助我把角色「阿梅」变得：更老", null],
      ["Generate the storyboards", null],
    ];
    for (const [text, hintPrefix] of cases) {
      view.composer.offer.mockClear();
      act(() => onRequestAgentInstruction(text));
      const [offered, hint] = view.composer.offer.mock.calls[0];
      expect(offered).toBe(text.trim());
      expect(hint?.prefix ?? null).toBe(hintPrefix);
      if (hint) expect(hint.hint).toBe("请描述你希望这个资产有什么样的改变");
    }
  });

  it("shows a composer-only guide's draft as the hint of an empty composer when asked to", async () => {
    const view = renderDesktop();
    await act(async () => view.rerender({ current: project }));
    const guide = {
      message: "",
      composerDraft: " Merge EP01 ",
      metadata: { guide: "merge-video", composerOnly: true },
    };
    await act(() =>
      view.result.current.drama.onGuideAgentAction({
        ...guide,
        metadata: { ...guide.metadata, composerInlineHint: true },
      }),
    );
    const newChat = { projectId: "p1", conversationId: null };
    expect(view.composer.offer).toHaveBeenLastCalledWith("", { prefix: "", hint: "Merge EP01" }, newChat);
    await act(() => view.result.current.drama.onGuideAgentAction(guide));
    expect(view.composer.offer).toHaveBeenLastCalledWith("Merge EP01", null, newChat);
  });
});

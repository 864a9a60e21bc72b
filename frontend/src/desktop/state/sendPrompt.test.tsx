// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import "../../locales/i18n";
import type { DesktopCore } from "./desktopCore";
import { useSendPrompt } from "./useSendPrompt";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../../bridge", async (original) => ({
  ...(await original()),
  invokeCommand: invoke,
  invokeAfterLanguageSync: vi.fn(async () => ({ assistantText: "" })),
}));
vi.mock("sonner", () => ({ toast: { error: vi.fn(), info: vi.fn(), success: vi.fn() } }));

const project = { id: "p1", name: "Harbour", path: "/work/p1" };
const picture = { kind: "image", name: "a.png", path: "/work/p1/a.png", label: "@a.png" };
const REDRAW = "agent-skills/redraw/SKILL.md";

interface Setup {
  prompt?: string;
  conversationId?: string | null;
  waitingTask?: boolean;
  opening?: boolean;
  held?: boolean;
  modelId?: string | null;
  withProject?: boolean;
  editing?: string | null;
  /** What the user types while the message goes out. */
  typedMeanwhile?: string;
  /** Where the user goes while the message goes out. */
  movedTo?: "a new chat" | "another conversation";
}

/** The page's send over project p1, with `prompt` typed and a picture attached. */
function renderSend({
  prompt = "Hello",
  conversationId = "c1",
  waitingTask = false,
  opening = false,
  held = false,
  modelId = "m1",
  withProject = true,
  editing = null,
  typedMeanwhile,
  movedTo,
}: Setup = {}) {
  // The composer's text as the user leaves it, read live as the page reads it.
  let typed = prompt;
  const composer = {
    get prompt() {
      return typed;
    },
    sending: false,
    setSending: vi.fn(),
    setSendError: vi.fn(),
    editingQueuedIn: (id: string | null) => (id === conversationId ? editing : null),
    endQueuedEdit: vi.fn(),
    clear: vi.fn(),
    clearWithDraft: vi.fn(),
    dropSent: vi.fn(),
  };
  const draftWriter = { forget: vi.fn(), schedule: vi.fn() };
  const core = {
    persistence: {
      projectConversations: { p1: [] },
      messageStore: { get: () => ({}) },
      replaceProjectConversation: vi.fn(),
      setConversationMessages: vi.fn(),
      deleteConversation: vi.fn(),
      draftWriter,
    },
    projects: { listedProjects: [project], updateProject: vi.fn() },
    lists: { reloadProject: vi.fn(async () => undefined), includeArchived: {} },
    selection: {
      selectedConversationId: conversationId,
      isOpenScope: (projectId: string, id: string | null) =>
        projectId === "p1" && id === (moves > 0 && movedTo === "another conversation" ? "c9" : conversationId),
    },
    typeChoice: { pickType: vi.fn(), setPendingWorkflowPath: vi.fn(), selectedType: null },
    composer,
    dialogs: { setModelRequired: vi.fn(), setCreatingProject: vi.fn(), waitingSend: null },
  } as unknown as DesktopCore;
  // The view's moves, as the navigation counts them; the user moves once the conversation is being made.
  let moves = 0;
  const creates = invoke.getMockImplementation()!;
  invoke.mockImplementation(async (command: string, args: never) => {
    if (command === "conversation_create" && movedTo) moves += 1;
    return creates(command, args);
  });
  const meanwhile = async () => {
    if (typedMeanwhile !== undefined) typed = typedMeanwhile;
  };
  const chat = { send: vi.fn(meanwhile), updateQueued: vi.fn(meanwhile) };
  const taskStream = {
    runningTasks: waitingTask ? { c1: "older-task" } : {},
    taskStatuses: waitingTask ? { c1: "waiting_user" } : {},
    replyToRunningTask: vi.fn(async () => true),
  };
  const holdsSending = vi.fn(() => held);
  const navigation = {
    viewMark: () => moves,
    showCreatedConversation: vi.fn((_p: string, _c: string, mark: number) => mark === moves),
    selectNewChatProject: vi.fn(),
  };
  const { result } = renderHook(() =>
    useSendPrompt(core, {
      navigation: navigation as never,
      choices: { selectedModelId: modelId, models: [], modelOptions: [] } as never,
      chat: chat as never,
      currentProject: (withProject ? project : null) as never,
      attachments: [picture] as never,
      workflowPath: null,
      taskStream: taskStream as never,
      opening,
      onSent: () => {},
      holdsSending,
    }),
  );
  return { ...result.current, chat, taskStream, composer, core, draftWriter, holdsSending, navigation };
}

beforeEach(() => {
  vi.clearAllMocks();
  invoke.mockReset();
  invoke.mockImplementation(async (command: string, args: { workflowSkillPath?: string }) =>
    command === "conversation_create"
      ? { id: "c-new", projectId: "p1", title: "t", workflowSkillPath: args.workflowSkillPath ?? null }
      : null,
  );
});

describe("sending from the composer", () => {
  it.each([
    // The redraw mode gate comes before the model check and the slash commands.
    ["the execution-mode gate", { prompt: "/help", held: true, modelId: null }, "gate"],
    ["the model check", { prompt: "/help", modelId: null }, "model"],
    ["an older task's reply", { prompt: "/help", waitingTask: true }, "reply"],
    ["a slash command", { prompt: "/help" }, "slash"],
    ["the project dialog", { withProject: false, conversationId: null }, "project"],
    ["an opening conversation", { opening: true }, "nothing"],
    ["a send", {}, "send"],
  ] as Array<[string, Setup, string]>)("stops at %s first", async (_name, setup, stoppedBy) => {
    const view = renderSend(setup);
    await act(() => view.send());
    const acted = {
      gate: view.holdsSending.mock.results.some((r) => r.value === true),
      model: vi.mocked(view.core.dialogs.setModelRequired).mock.calls.length > 0,
      reply: view.taskStream.replyToRunningTask.mock.calls.length > 0,
      slash: vi.mocked(toast.info).mock.calls.length > 0,
      project: vi.mocked(view.core.dialogs.setCreatingProject).mock.calls.length > 0,
      send: view.chat.send.mock.calls.length > 0,
    };
    expect(Object.entries(acted).filter(([, done]) => done)).toEqual(
      stoppedBy === "nothing" ? [] : [[stoppedBy, true]],
    );
  });

  // The text stays when the user typed while the message went out.
  it.each([
    ["the first send of a new chat", "cleared", null, undefined],
    ["the first send of a new chat", "kept", null, "And then"],
    ["a send into the open conversation", "cleared", "c1", undefined],
    ["a send into the open conversation", "kept", "c1", "And then"],
  ])("%s leaves the composer's text %s", async (_, outcome, open, typed) => {
    const view = renderSend({ conversationId: open, typedMeanwhile: typed });
    await act(() => view.send());
    expect(view.chat.send).toHaveBeenCalledTimes(1);
    const clear = open ? view.composer.clearWithDraft : view.composer.clear;
    expect(clear).toHaveBeenCalledTimes(outcome === "cleared" ? 1 : 0);
    // Kept text stays with only the attachments that went out taken away, and is the new conversation's draft.
    expect(view.composer.dropSent.mock.calls).toEqual(outcome === "kept" ? [[[picture]]] : []);
    if (!open && typed)
      expect(view.draftWriter.schedule).toHaveBeenCalledWith({ projectId: "p1", conversationId: "c-new" }, typed);
  });

  // The user leaves the new chat while its first message goes out: the view and the composer stay theirs.
  it.each([
    ["a new chat", "Conversation A runs", [{ projectId: "p1", conversationId: null }, "Conversation A runs"]],
    ["another conversation", "Their draft", null],
  ] as const)("a first send leaves the user in %s they moved to", async (movedTo, typed, draft) => {
    const view = renderSend({ conversationId: null, movedTo, typedMeanwhile: typed });
    await act(() => view.send());
    expect(view.navigation.showCreatedConversation.mock.results.map((r) => r.value)).toEqual([false]);
    expect(view.core.typeChoice.pickType).not.toHaveBeenCalled();
    expect(view.composer.clear).not.toHaveBeenCalled();
    expect(view.composer.dropSent.mock.calls).toEqual([[[picture]]]);
    // The sent text does not stay as the new chat's draft; what the user typed in a new chat does.
    expect(invoke).toHaveBeenCalledWith("conversation_save_draft", {
      projectId: "p1",
      conversationId: null,
      content: "",
    });
    expect(view.draftWriter.schedule.mock.calls).toEqual(draft ? [draft] : []);
  });

  it("creates the first conversation in the type the sent workflow implies", async () => {
    const view = renderSend({ conversationId: null });
    await act(() => view.sendInstruction("Restyle EP01", REDRAW));
    expect(view.core.typeChoice.pickType).toHaveBeenCalledWith(
      expect.objectContaining({ id: "p1", projectType: "redraw", workflowSkillPath: REDRAW }),
      REDRAW,
    );
  });
});

describe("the page's own instructions", () => {
  it.each([
    ["into the open conversation while a queued message is edited", "c1", "req-1"],
    ["as the first message of a new chat", null, null],
  ])("go %s without the composer's attachments, leaving its text and edit alone", async (_, open, editing) => {
    const view = renderSend({ prompt: "My own words", conversationId: open, editing });
    let sent: boolean | undefined;
    await act(async () => {
      sent = await view.sendInstruction("Regenerate the picture", "drama-gen/SKILL.md");
    });
    expect(sent).toBe(true);
    expect(view.chat.updateQueued).not.toHaveBeenCalled();
    expect(view.chat.send).toHaveBeenCalledWith(
      open ?? "c-new",
      "Regenerate the picture",
      [],
      "/work/p1",
      [{ name: "drama-gen", path: "agent-skills/drama-gen/SKILL.md" }],
      "drama-gen/SKILL.md",
    );
    for (const touched of ["clear", "clearWithDraft", "dropSent", "endQueuedEdit"] as const)
      expect(view.composer[touched]).not.toHaveBeenCalled();
    expect(invoke.mock.calls.filter(([command]) => command === "conversation_save_draft")).toEqual([]);
    expect(view.draftWriter.forget).not.toHaveBeenCalled();
  });

  it("answers false when the send does not go out", async () => {
    const view = renderSend({ held: true });
    await expect(view.sendInstruction("Regenerate", null)).resolves.toBe(false);
    expect(view.chat.send).not.toHaveBeenCalled();
  });
});

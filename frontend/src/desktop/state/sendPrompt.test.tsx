// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { useState } from "react";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import "../../locales/i18n";
import type { ChatAttachment } from "../../chat/attachments/attachmentKinds";
import { useSendPrompt } from "../../chat/send/useSendPrompt";
import type { ConversationPersistence } from "../../chat/useConversationPersistence";
import { sendWorkflow } from "../projectClassification";
import type { DesktopCore } from "./desktopCore";
import { useComposerDraft } from "./useComposerDraft";
import { useConversationSelection } from "./useConversationSelection";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../../bridge", async (original) => ({
  ...(await original()),
  invokeCommand: invoke,
  invokeAfterLanguageSync: vi.fn(async () => ({ assistantText: "" })),
}));
vi.mock("sonner", () => ({
  toast: Object.assign(vi.fn(), { error: vi.fn(), info: vi.fn(), success: vi.fn(), dismiss: vi.fn() }),
}));

const project = { id: "p1", name: "Harbour", path: "/work/p1" };
const picture = { kind: "image", name: "a.png", path: "/work/p1/a.png", label: "@a.png" };
const REDRAW = "agent-skills/redraw/SKILL.md";

type Scope = { projectId: string; conversationId: string | null };
const key = (scope: Scope) => `${scope.projectId}/${scope.conversationId ?? "new"}`;

interface Setup {
  prompt?: string;
  conversationId?: string | null;
  waitingTask?: boolean;
  opening?: boolean;
  held?: boolean;
  modelId?: string | null;
  withProject?: boolean;
  editing?: string | null;
  /** What the composer of the send's scope holds once the user typed on while the message went out. */
  typedMeanwhile?: string;
  /** Where the user goes while the message goes out, and the text the composer shows there. */
  movedTo?: Scope & { text: string };
  /** The user presses the project's "New chat" while the message goes out, then types `text` there. */
  pressedNewChat?: { text: string };
  /** An attachment the user adds while the message goes out. */
  attachedMeanwhile?: boolean;
  /** Holds the first message at the store until it settles. */
  store?: Promise<void>;
}

/**
 * The page's send over project p1, with `prompt` typed and a picture attached.
 * The composer shows the text of the scope the user is in; `texts` holds the
 * text of every scope as the composer and the drafts the page wrote have it.
 */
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
  attachedMeanwhile = false,
  pressedNewChat,
  store,
}: Setup = {}) {
  const start = { projectId: "p1", conversationId };
  let where: Scope = start;
  const texts = new Map<string, string>([[key(start), prompt]]);
  let attached = [picture];
  const composer = {
    get prompt() {
      return texts.get(key(where)) ?? "";
    },
    get attachments() {
      return attached;
    },
    draftScope: start,
    sending: false,
    setSending: vi.fn(),
    setSendError: vi.fn(),
    get draft() {
      return texts.get(key(where)) ?? "";
    },
    setPrompt: (text: string) => texts.set(key(where), text),
    takeOut: (sent: string) => {
      if (texts.get(key(where)) === sent) texts.set(key(where), "");
    },
    editingQueuedIn: (id: string | null) => (id === conversationId ? editing : null),
    endQueuedEdit: vi.fn(),
    clearWithDraft: vi.fn(),
    dropSent: (sent: unknown[]) => (attached = attached.filter((a) => !sent.includes(a))),
  };
  const draftWriter = {
    forget: vi.fn((scope: Scope) => texts.delete(key(scope))),
    schedule: vi.fn((scope: Scope, text: string) => texts.set(key(scope), text)),
    latest: (scope: Scope) => texts.get(key(scope)),
  };
  // The view's moves, as the navigation counts them.
  let moves = 0;
  let emptied: { text: string; move: number } | undefined;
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
      get selectedConversationId() {
        return where.conversationId;
      },
      isOpenScope: (projectId: string, id: string | null) => key(where) === key({ projectId, conversationId: id }),
      openScope: () => where,
    },
    typeChoice: { pickType: vi.fn(), setPendingWorkflowPath: vi.fn(), selectedType: null },
    composer,
    dialogs: { setModelRequired: vi.fn(), setCreatingProject: vi.fn(), waitingSend: null },
  } as unknown as DesktopCore;
  let sends = 0;
  const meanwhile = async (..._sent: unknown[]) => {
    if (sends++ === 0) await store;
    if (typedMeanwhile !== undefined) texts.set(key(start), typedMeanwhile);
    if (attachedMeanwhile) attached = [...attached, { ...picture }];
    if (pressedNewChat) {
      // As the navigation's New chat: the project's new chat starts empty.
      moves += 1;
      where = { projectId: "p1", conversationId: null };
      emptied = { text: texts.get("p1/new") ?? "", move: moves };
      texts.set("p1/new", pressedNewChat.text);
    }
    if (!movedTo) return;
    moves += 1;
    where = movedTo;
    if (!texts.has(key(movedTo))) texts.set(key(movedTo), movedTo.text);
  };
  const chat = { send: vi.fn(meanwhile), updateQueued: vi.fn(meanwhile) };
  const taskStream = {
    runningTasks: waitingTask ? { c1: "older-task" } : {},
    taskStatuses: waitingTask ? { c1: "waiting_user" } : {},
    replyToRunningTask: vi.fn(async () => {
      await meanwhile();
      return true;
    }),
  };
  const holdsSending = vi.fn(() => held);
  const navigation = {
    viewMark: () => moves,
    showCreatedConversation: vi.fn((projectId: string, id: string, mark: number) => {
      if (mark !== moves) return false;
      // The composer keeps its text as the view follows.
      const text = composer.prompt;
      where = { projectId, conversationId: id };
      texts.set(key(where), text);
      return true;
    }),
    selectNewChatProject: vi.fn(),
    newChatEmptiedSince: (_projectId: string, mark: number) =>
      emptied && emptied.move > mark ? emptied.text : undefined,
  };
  const { result, rerender } = renderHook(() =>
    useSendPrompt(core, {
      navigation: navigation as never,
      choices: { selectedModelId: modelId, models: [], modelOptions: [] } as never,
      workflow: sendWorkflow,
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
  /** Whether the page emptied the stored draft of the project's new chat. */
  const newChatEmptied = () =>
    invoke.mock.calls.some(
      ([command, args]) => command === "conversation_save_draft" && args.conversationId === null && args.content === "",
    );
  return {
    ...result.current,
    rerender,
    chat,
    taskStream,
    composer,
    core,
    draftWriter,
    holdsSending,
    navigation,
    texts,
    newChatEmptied,
  };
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

  // Only what went out leaves the composer: the text unless the user typed on, and the attachments sent.
  it.each([
    ["the first send of a new chat", { conversationId: null }],
    ["a send into the open conversation", {}],
    ["a reply to an older task", { waitingTask: true }],
  ] as Array<[string, Setup]>)("%s leaves what was added meanwhile", async (_, setup) => {
    for (const typed of [undefined, "Hello, and then"]) {
      invoke.mockClear();
      const view = renderSend({ ...setup, typedMeanwhile: typed, attachedMeanwhile: true });
      await act(() => view.send());
      expect(view.composer.prompt).toBe(typed ?? "");
      expect(view.composer.attachments).toHaveLength(1);
      expect(view.composer.attachments[0]).not.toBe(picture);
      expect(view.composer.clearWithDraft).not.toHaveBeenCalled();
      // The text the composer keeps is the draft of where it shows; a sent one is no one's draft.
      const scope = setup.conversationId === null ? "p1/c-new" : "p1/c1";
      expect(view.texts.get(scope) ?? "").toBe(typed ?? "");
      if (setup.conversationId === null) expect(view.newChatEmptied()).toBe(true);
    }
  });

  // The user moves while the first message of a new chat goes out; what they typed in the new chat stays.
  const elsewhere = { projectId: "p1", conversationId: "c9", text: "Their draft" };
  it.each([
    ["stays, typing nothing", undefined, undefined, { composer: "", created: "", newChat: "emptied" }],
    [
      "stays, typing on",
      undefined,
      "Hello +more",
      { composer: "Hello +more", created: "Hello +more", newChat: "emptied" },
    ],
    [
      "opens another conversation",
      elsewhere,
      "Hello +more",
      { composer: "Their draft", created: "Hello +more", newChat: "emptied" },
    ],
    [
      "opens another conversation, typing nothing",
      elsewhere,
      undefined,
      { composer: "Their draft", created: undefined, newChat: "emptied" },
    ],
    [
      "opens another project's new chat",
      { ...elsewhere, projectId: "p2", conversationId: null, text: "" },
      "Hello +more",
      { composer: "", created: "Hello +more", newChat: "emptied" },
    ],
    [
      "opens the new conversation from the sidebar",
      { ...elsewhere, conversationId: "c-new", text: "" },
      "Hello +more",
      { composer: "Hello +more", created: "Hello +more", newChat: "emptied" },
    ],
    [
      "opens the new conversation and types there",
      { ...elsewhere, conversationId: "c-new", text: "Mine" },
      "Hello +more",
      { composer: "Mine", created: "Mine", newChat: "Hello +more" },
    ],
    [
      "goes to another conversation and back to the new chat",
      { ...elsewhere, conversationId: null, text: "" },
      "Hello +more",
      { composer: "Hello +more", created: undefined, newChat: "Hello +more" },
    ],
    [
      "presses the project's New chat",
      "new chat",
      "Hello +more",
      { composer: "", created: "Hello +more", newChat: "" },
    ],
    [
      "presses the project's New chat and types there",
      "new chat, typing",
      "Hello +more",
      { composer: "Fresh", created: "Hello +more", newChat: "Fresh" },
    ],
    ["presses the project's New chat, typing nothing", "new chat", undefined, { composer: "", newChat: "" }],
  ] as Array<
    [
      string,
      Setup["movedTo"] | "new chat" | "new chat, typing",
      string | undefined,
      { composer: string; created?: string; newChat: string },
    ]
  >)("a first send during which the user %s keeps what they typed", async (_, move, typed, expected) => {
    const pressed = typeof move === "string";
    const movedTo = pressed ? undefined : move;
    const pressedNewChat = pressed ? { text: move === "new chat" ? "" : "Fresh" } : undefined;
    const view = renderSend({ conversationId: null, movedTo, typedMeanwhile: typed, pressedNewChat });
    await act(() => view.send());
    expect(view.navigation.showCreatedConversation.mock.results.map((r) => r.value)).toEqual([!move]);
    expect({
      composer: view.composer.prompt,
      created: view.texts.get("p1/c-new"),
      newChat: view.newChatEmptied() ? "emptied" : view.texts.get("p1/new"),
    }).toEqual(expected);
    expect(view.composer.attachments).toEqual([]);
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
    for (const touched of ["clearWithDraft", "endQueuedEdit"] as const)
      expect(view.composer[touched]).not.toHaveBeenCalled();
    expect(view.composer.attachments).toEqual([picture]);
    expect(view.texts.get(open ? "p1/c1" : "p1/new")).toBe("My own words");
    expect(invoke.mock.calls.filter(([command]) => command === "conversation_save_draft")).toEqual([]);
    expect(view.draftWriter.forget).not.toHaveBeenCalled();
  });

  // The user presses Regenerate in a canvas while the first message of a new chat goes out.
  it.each([
    ["into the conversation it made when the user stays", undefined, "c-new"],
    [
      "nowhere, with a word why, when the user went elsewhere",
      { projectId: "p1", conversationId: "c9", text: "" },
      null,
    ],
  ] as const)("pressed during a first send go after it: %s", async (_, movedTo, into) => {
    let release = () => {};
    const store = new Promise<void>((resolve) => (release = resolve));
    const view = renderSend({ conversationId: null, store, movedTo });
    let first: Promise<void> | undefined;
    let instruction: Promise<boolean> | undefined;
    act(() => {
      first = view.send();
      instruction = view.sendInstruction("Regenerate the picture", null);
    });
    await act(async () => {
      release();
      await first;
    });
    // The page renders the send's end, as its sending flag going down does.
    view.rerender();
    let sent: boolean | undefined;
    await act(async () => {
      sent = await instruction;
    });
    expect(sent).toBe(into !== null);
    expect(view.chat.send.mock.calls.map(([id, text]) => [id, text])).toEqual([
      ["c-new", "Hello"],
      ...(into ? [[into, "Regenerate the picture"]] : []),
    ]);
    expect(invoke.mock.calls.filter(([command]) => command === "conversation_create")).toHaveLength(1);
    expect(vi.mocked(toast.info).mock.calls.length).toBe(into ? 0 : 1);
  });

  it("answers false when the send does not go out", async () => {
    const view = renderSend({ held: true });
    await expect(view.sendInstruction("Regenerate", null)).resolves.toBe(false);
    expect(view.chat.send).not.toHaveBeenCalled();
  });
});

describe("an instruction the page shows while a first message goes out", () => {
  /** The send over the real composer and selection of a new chat in p1, its message held until `release`. */
  function renderNewChatSend() {
    const drafts = new Map<string, string>();
    const draftWriter = {
      schedule: (scope: Scope, text: string) => drafts.set(key(scope), text),
      saveNow: async (scope: Scope, text: string) => void drafts.set(key(scope), text),
      latest: (scope: Scope) => drafts.get(key(scope)),
      forget: (scope: Scope) => drafts.delete(key(scope)),
    };
    let release = () => {};
    const store = new Promise<void>((resolve) => (release = resolve));
    const chat = { send: vi.fn(() => store) };
    const view = renderHook(() => {
      const selection = useConversationSelection();
      const [attachments, setAttachments] = useState<ChatAttachment[]>([]);
      const persistence = {
        draftWriter,
        loadDraft: async () => "",
        projectConversations: { p1: [] },
        messageStore: { get: () => ({}) },
        replaceProjectConversation: vi.fn(),
        setConversationMessages: vi.fn(),
      } as unknown as ConversationPersistence;
      const composer = useComposerDraft(persistence, selection, { attachments, setAttachments });
      const core = {
        persistence,
        projects: { listedProjects: [project], updateProject: vi.fn() },
        lists: { reloadProject: vi.fn(async () => undefined), includeArchived: {} },
        selection,
        typeChoice: { pickType: vi.fn(), setPendingWorkflowPath: vi.fn(), selectedType: null },
        composer,
        dialogs: { setModelRequired: vi.fn(), setCreatingProject: vi.fn(), waitingSend: null },
      } as unknown as DesktopCore;
      const navigation = {
        viewMark: () => 0,
        newChatEmptiedSince: () => undefined,
        // The view follows into the new conversation, the composer with it.
        showCreatedConversation: (projectId: string, id: string) => {
          selection.setProject(projectId);
          selection.setSelectedConversationId(id);
          return true;
        },
      };
      const send = useSendPrompt(core, {
        navigation: navigation as never,
        choices: { selectedModelId: "m1", models: [], modelOptions: [] } as never,
        workflow: sendWorkflow,
        chat: chat as never,
        currentProject: project as never,
        attachments: [],
        workflowPath: null,
        taskStream: { runningTasks: {}, taskStatuses: {} } as never,
        opening: false,
        onSent: () => {},
      });
      return { selection, composer, send };
    });
    act(() => view.result.current.selection.setProject("p1"));
    return { view, drafts, release };
  }

  it.each([
    ["after the user typed on", " and more", "Hello and more"],
    ["with nothing typed since", "", ""],
  ])("leaves the user's text where it belongs once the message is through: %s", async (_, more, kept) => {
    const { view, drafts, release } = renderNewChatSend();
    const composer = () => view.result.current.composer;
    act(() => composer().onPromptChange("Hello"));
    let first: Promise<void> | undefined;
    act(() => {
      first = view.result.current.send.send();
    });
    if (more) act(() => composer().onPromptChange(`Hello${more}`));
    act(() => composer().offer("Generate the storyboards"));
    await act(async () => {
      release();
      await first;
    });
    // The instruction is still shown; the user's text is the new conversation's draft, and comes back with the undo.
    expect(composer().prompt).toBe("Generate the storyboards");
    expect(drafts.get("p1/c-new")).toBe(kept || "Generate the storyboards");
    expect(composer().draft).toBe(kept || "Generate the storyboards");
    if (!kept) return;
    const notice = vi.mocked(toast).mock.calls.at(-1)?.[1] as unknown as { action: { onClick(): void } };
    act(() => notice.action.onClick());
    expect(composer().prompt).toBe(kept);
  });
});

// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { DesktopCore } from "./desktopCore";
import type { DesktopNavigation } from "./useDesktopNavigation";

const harbour = { id: "p1", name: "Harbour", path: "/work/p1" };
const drama = { id: "p2", name: "Drama", path: "/work/p2", projectType: "drama-gen" };
const opened = { id: "c1", projectId: "p1", title: "Before the reload", archived: false };

/**
 * The desktop's navigation right after a reload that had conversation c1 open,
 * while the conversation lists are still being read. `listsArrive` gives it
 * p1's list as the page would once the read ends.
 */
async function afterReload() {
  // The selection store reads the reload once per page load, so each case loads it anew.
  vi.resetModules();
  const store = await import("../selectionStore");
  store.storeSelection({ projectId: "p1", conversationId: "c1" });
  store.markReload();
  const { useDesktopNavigation } = await import("./useDesktopNavigation");
  const selection = {
    selectedProjectId: null,
    selectedConversationId: null,
    setProject: vi.fn(),
    setSelectedConversationId: vi.fn(),
    isOpenScope: () => false,
  };
  const composer = {
    prompt: "",
    draft: "",
    flushCurrentDraft: vi.fn(async () => true),
    loadDraftInto: vi.fn(async () => undefined),
    endQueuedEdit: vi.fn(),
    clear: vi.fn(),
    setPrompt: vi.fn(),
    setSendError: vi.fn(),
  };
  const core = (projectConversations: Record<string, unknown[]>) =>
    ({
      persistence: {
        projectConversations,
        setProjectConversations: vi.fn(),
        draftWriter: { schedule: vi.fn(), saveNow: vi.fn(async () => undefined), latest: () => undefined },
      },
      projects: { projects: [harbour, drama], dbProjects: [harbour, drama], projectsLoaded: true, addProject: vi.fn() },
      lists: { reloadProject: vi.fn(async () => undefined) },
      selection,
      typeChoice: { pickType: vi.fn(), setPendingWorkflowPath: vi.fn(), selectedType: null, types: [] },
      composer,
    }) as unknown as DesktopCore;
  const hook = renderHook(({ lists }) => useDesktopNavigation(core(lists), { resumeLatestTask: vi.fn() }), {
    initialProps: { lists: {} as Record<string, unknown[]> },
  });
  const listsArrive = () => act(() => hook.rerender({ lists: { p1: [opened], p2: [] } }));
  const opens = () => selection.setSelectedConversationId.mock.calls.filter(([id]) => id === "c1").length;
  return { navigation: () => hook.result.current, listsArrive, opens, composer };
}

describe("the conversation open before a reload", () => {
  beforeEach(() => sessionStorage.clear());

  it("opens again once its project's conversations are known, with its stored draft", async () => {
    const { listsArrive, opens, composer } = await afterReload();
    await listsArrive();
    expect(opens()).toBe(1);
    expect(composer.loadDraftInto).toHaveBeenCalledWith("p1", "c1");
  });

  it.each<[string, (nav: DesktopNavigation) => Promise<unknown>]>([
    ["choosing a project", (nav) => nav.selectNewChatProject(drama as never, false)],
    ["a new chat", (nav) => nav.newChat("p2")],
  ])("stays closed when the user moved first (%s)", async (_move, move) => {
    const { navigation, listsArrive, opens } = await afterReload();
    await act(async () => {
      await move(navigation());
    });
    await listsArrive();
    expect(opens()).toBe(0);
  });
});

describe("a conversation the page has just created", () => {
  beforeEach(() => sessionStorage.clear());

  it.each<[string, ((nav: DesktopNavigation) => Promise<unknown>) | null, boolean]>([
    ["opens when the view stayed put", null, true],
    ["stays closed after a new chat", (nav) => nav.newChat("p1"), false],
    ["stays closed after opening another conversation", (nav) => nav.openConversationById("p1", "c1"), false],
  ])("%s", async (_case, move, shown) => {
    const { navigation } = await afterReload();
    const mark = navigation().viewMark();
    if (move)
      await act(async () => {
        await move(navigation());
      });
    expect(navigation().showCreatedConversation("p1", "c-new", mark)).toBe(shown);
  });
});

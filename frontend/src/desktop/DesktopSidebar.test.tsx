// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridgeTransport, type ConversationRecord, type ProjectRecord } from "../bridge";
import { createMockTransport, type MockTransport } from "../bridge/mockTransport";
import "../locales/i18n";
import { DragRegion } from "../shared/ui/DragRegion";
import { messageParts } from "../shared/ui/ConfirmDialog";
import { conversationRecord, projectRecord } from "../bridge/recordFixtures";
import { DesktopProvider, type AccountModel, type DesktopActions, type DesktopContextValue } from "./DesktopContext";
import { DesktopSidebar } from "./DesktopSidebar";

afterEach(cleanup);

const project: ProjectRecord = projectRecord({ id: "p1", name: "Film", path: "/home/u/Film" });

function conversations(count: number, pinned = 0): ConversationRecord[] {
  return Array.from({ length: count }, (_, i) =>
    conversationRecord({
      id: `c${i}`,
      title: `Talk ${i}`,
      updatedAt: `2026-01-0${i + 1}T00:00:00Z`,
      pinned: i < pinned,
    }),
  );
}

function renderSidebar(list: ConversationRecord[], overrides: Partial<DesktopContextValue> = {}) {
  const actions = Object.fromEntries(
    [
      "newChat",
      "addProject",
      "loadConversationLists",
      "selectConversation",
      "openSearch",
      "openSchedules",
      "startRenameProject",
      "changeProjectName",
      "saveProjectName",
      "cancelRenameProject",
      "changeProjectDirectory",
      "deleteProject",
      "startRenameConversation",
      "changeConversationTitle",
      "saveConversationTitle",
      "cancelRenameConversation",
      "toggleConversationPinned",
      "archiveConversation",
      "deleteConversation",
      "toggleArchivedConversations",
    ].map((name) => [name, vi.fn()]),
  ) as unknown as DesktopActions;
  const account: AccountModel = {
    name: "mira",
    initial: "M",
    credits: {
      label: "--",
      inlineAmount: null,
      inlineLabel: "--",
      inlineUsesParent: false,
      frozenLabel: null,
      parent: null,
    },
    refreshCredits: vi.fn(async () => undefined),
    theme: "light",
    setTheme: vi.fn(),
    uiLanguage: "zh",
    setUiLanguage: vi.fn(),
    update: { offered: false, canInstall: false, checking: false, installing: false },
    checkUpdate: vi.fn(),
    installUpdate: vi.fn(),
    openSettings: vi.fn(),
    openAbout: vi.fn(),
    signOut: vi.fn(),
  };
  const desktop: DesktopContextValue = {
    listedProjects: [project],
    projects: [project],
    projectConversations: { p1: list },
    selectedProjectId: "p1",
    selectedConversationId: null,
    runningTasks: {},
    archivedVisible: false,
    editing: { project: null, conversation: null },
    actions,
    account,
    ...overrides,
  };
  return render(
    <DesktopProvider value={desktop}>
      <DesktopSidebar />
    </DesktopProvider>,
  );
}

describe("sidebar lists", () => {
  it("shows five conversations of a project and a Show more button for the rest", () => {
    renderSidebar(conversations(6));
    expect(screen.getAllByTestId("project-conversation-row")).toHaveLength(5);
    fireEvent.click(screen.getByText("显示更多"));
    expect(screen.getAllByTestId("project-conversation-row")).toHaveLength(6);
  });

  it("moves a pinned conversation to Pinned, leaving five and no button", () => {
    renderSidebar(conversations(6, 1));
    expect(screen.getAllByTestId("conversation-list-row")).toHaveLength(1);
    expect(screen.getAllByTestId("project-conversation-row")).toHaveLength(5);
    expect(screen.queryByText("显示更多")).toBeNull();
  });

  it("marks a running conversation busy with a spinner instead of its age", () => {
    renderSidebar(conversations(1), { runningTasks: { c0: "task-1" } });
    expect(screen.getByTestId("conversation-running-spinner")).toBeTruthy();
    expect(screen.getByText("运行中")).toBeTruthy();
  });
});

describe("window dragging", () => {
  let host: MockTransport;
  beforeEach(() => {
    host = createMockTransport({
      "plugin:window|start_dragging": () => null,
      "plugin:window|toggle_maximize": () => null,
    });
    installBridgeTransport(host);
    // The rule holds on Linux too: the frameless window has no other handle.
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (X11; Linux x86_64)");
  });

  it("drags on a single press, maximises on a double click, and leaves its buttons alone", () => {
    render(
      <DragRegion data-testid="bar">
        <button className="no-drag">inside</button>
      </DragRegion>,
    );
    const bar = screen.getByTestId("bar");
    fireEvent.mouseDown(bar, { button: 0, detail: 1 });
    fireEvent.mouseDown(bar, { button: 0, detail: 2 });
    fireEvent.doubleClick(bar);
    fireEvent.mouseDown(screen.getByText("inside"), { button: 0, detail: 1 });
    fireEvent.doubleClick(screen.getByText("inside"));
    fireEvent.mouseDown(bar, { button: 2, detail: 1 });
    expect(host.requests.map((r) => r.cmd)).toEqual(["plugin:window|start_dragging", "plugin:window|toggle_maximize"]);
    expect(bar.hasAttribute("data-drag-region")).toBe(true);
  });
});

describe("confirmation messages", () => {
  it("splits at blank lines and keeps single line breaks", () => {
    expect(messageParts("Delete “x”?\n\n\nGone for good.\nReally.\n\n  ")).toEqual([
      "Delete “x”?",
      "Gone for good.\nReally.",
    ]);
  });
});

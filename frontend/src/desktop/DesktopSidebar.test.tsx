// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridgeTransport, type ConversationRecord, type ProjectRecord } from "../bridge";
import { createMockTransport, type MockTransport } from "../bridge/mockTransport";
import "../locales/i18n";
import { DragRegion } from "../shared/ui/DragRegion";
import { messageParts } from "../shared/ui/ConfirmDialog";
import { DesktopSidebar, type DesktopSidebarProps } from "./DesktopSidebar";

afterEach(cleanup);

const project: ProjectRecord = {
  id: "p1",
  name: "Film",
  path: "/home/u/Film",
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-01T00:00:00Z",
  managed: false,
};

function conversations(count: number, pinned = 0): ConversationRecord[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `c${i}`,
    projectId: "p1",
    title: `Talk ${i}`,
    createdAt: "2026-01-01T00:00:00Z",
    updatedAt: `2026-01-0${i + 1}T00:00:00Z`,
    pinned: i < pinned,
    archived: false,
  }));
}

function renderSidebar(list: ConversationRecord[], overrides: Partial<DesktopSidebarProps> = {}) {
  const callbacks = Object.fromEntries(
    [
      "onOpenSearch",
      "onOpenSchedules",
      "onNewChat",
      "onAddProject",
      "onLoadConversationList",
      "onProjectNameChange",
      "onSaveProjectName",
      "onCancelRenameProject",
      "onStartRenameProject",
      "onChangeProjectDirectory",
      "onDeleteProject",
      "onSelectConversation",
      "onConversationTitleChange",
      "onSaveConversationTitle",
      "onCancelRenameConversation",
      "onStartRenameConversation",
      "onToggleConversationPinned",
      "onArchiveConversation",
      "onDeleteConversation",
      "onToggleArchivedConversations",
      "onNavigateSettings",
      "onNavigateAbout",
      "onCheckUpdate",
      "onThemeChange",
      "onUiLanguageChange",
      "onSignOut",
      "onRefreshAccountCredits",
    ].map((name) => [name, vi.fn()]),
  );
  const props = {
    ...callbacks,
    projects: [project],
    conversationProjects: [project],
    selectedProjectId: "p1",
    selectedConversationId: null,
    projectConversations: { p1: list },
    runningConversationTasks: {},
    archivedConversationsVisible: false,
    editingProjectId: null,
    editingProjectName: "",
    editingConversationId: null,
    editingConversationTitle: "",
    isProjectSaving: false,
    accountName: "mira",
    accountInitial: "M",
    creditBalanceLabel: "--",
    inlineCreditAmount: null,
    inlineCreditBalanceLabel: "--",
    inlineCreditUsesParentAccount: false,
    frozenCreditBalanceLabel: null,
    hasParentAccount: false,
    parentAccountName: null,
    parentCreditBalanceLabel: "--",
    theme: "light",
    uiLanguage: "zh",
    ...overrides,
  } as DesktopSidebarProps;
  return render(<DesktopSidebar {...props} />);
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
    renderSidebar(conversations(1), { runningConversationTasks: { c0: "task-1" } });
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

import { describe, expect, it } from "vitest";
import {
  INITIAL_PANEL_STATE,
  panelWidthOptions,
  setSidebarCollapsed,
  setCanvasExpanded,
  settlePanels,
  closeHtmlPreview,
  showHtmlPreview,
  showMainView,
  showOpenedFile,
  toggleCanvas,
  togglePanel,
  type PanelState,
  type Workflow,
} from "./panelState";

type Step =
  | ["files" | "workbench", { hasProject?: boolean; keepOpen?: boolean }?]
  | ["canvas", { workflow: Workflow; hasProject?: boolean; keepOpen?: boolean }]
  | ["sidebar", boolean]
  | ["expand", boolean]
  | ["view", "chat" | "schedule"]
  | ["html", "show" | "close"];

function run(steps: Step[], from: PanelState = INITIAL_PANEL_STATE): PanelState {
  return steps.reduce((state, step) => {
    if (step[0] === "sidebar") return setSidebarCollapsed(state, step[1]);
    if (step[0] === "expand") return setCanvasExpanded(state, step[1]);
    if (step[0] === "view") return showMainView(state, step[1]);
    if (step[0] === "html") return step[1] === "show" ? showHtmlPreview(state) : closeHtmlPreview(state);
    if (step[0] === "canvas") return toggleCanvas(state, { hasProject: true, ...step[1] });
    return togglePanel(state, step[0], { hasProject: true, ...step[1] });
  }, from);
}
const view = (s: PanelState) => ({
  panel: s.panel,
  mainView: s.mainView,
  sidebarCollapsed: s.sidebarCollapsed,
  expanded: s.expanded,
});

describe("title-bar panel actions", () => {
  it.each<[string, Step[], ReturnType<typeof view>]>([
    [
      "files opens, and pressing it again closes it",
      [["files"], ["files"]],
      { panel: null, mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "the collapsed-panel actions keep the open panel open",
      [["files"], ["files", { keepOpen: true }]],
      { panel: "files", mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "the workbench needs a project",
      [["workbench", { hasProject: false }]],
      { panel: null, mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "files works without a project",
      [["files", { hasProject: false }]],
      { panel: "files", mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "the schedule centre closes the panel and ends a canvas expansion",
      [
        ["canvas", { workflow: "drama" }],
        ["view", "schedule"],
      ],
      { panel: null, mainView: "schedule", sidebarCollapsed: false, expanded: false },
    ],
    [
      "back to the chat from the schedule centre",
      [["files"], ["view", "schedule"], ["view", "chat"]],
      { panel: null, mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "a drama canvas opens wide with the sidebar collapsed",
      [["files"], ["canvas", { workflow: "drama" }]],
      { panel: "canvas", mainView: "chat", sidebarCollapsed: true, expanded: true },
    ],
    [
      "closing the canvas brings back the panel and the sidebar",
      [["files"], ["canvas", { workflow: "redraw" }], ["canvas", { workflow: "redraw" }]],
      { panel: "files", mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "a collapsed sidebar stays collapsed after the canvas",
      [
        ["sidebar", true],
        ["canvas", { workflow: "drama" }],
        ["canvas", { workflow: "drama" }],
      ],
      { panel: null, mainView: "chat", sidebarCollapsed: true, expanded: false },
    ],
    [
      "leaving the canvas for the workbench forgets what it replaced",
      [["files"], ["canvas", { workflow: "drama" }], ["workbench"]],
      { panel: "workbench", mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "showing the sidebar ends the expansion but keeps the canvas",
      [
        ["canvas", { workflow: "drama" }],
        ["sidebar", false],
      ],
      { panel: "canvas", mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "the canvas's expand control collapses the sidebar again",
      [
        ["canvas", { workflow: "drama" }],
        ["sidebar", false],
        ["expand", true],
      ],
      { panel: "canvas", mainView: "chat", sidebarCollapsed: true, expanded: true },
    ],
    [
      "and restoring brings the sidebar back, keeping the canvas",
      [
        ["canvas", { workflow: "drama" }],
        ["sidebar", false],
        ["expand", true],
        ["expand", false],
      ],
      { panel: "canvas", mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "closing the canvas after an expansion brings back the panel it replaced",
      [
        ["files"],
        ["canvas", { workflow: "drama" }],
        ["sidebar", false],
        ["expand", true],
        ["canvas", { workflow: "drama" }],
      ],
      { panel: "files", mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "a plain project's canvas takes the main view and closes the panel",
      [["files"], ["canvas", { workflow: null }]],
      { panel: null, mainView: "canvas", sidebarCollapsed: false, expanded: false },
    ],
    [
      "and pressing it again returns to the chat",
      [
        ["canvas", { workflow: null }],
        ["canvas", { workflow: null }],
      ],
      { panel: null, mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "a panel from the canvas view returns to the chat",
      [["canvas", { workflow: null }], ["files"]],
      { panel: "files", mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "an HTML document opens beside the chat, from the schedule centre too",
      [["files"], ["view", "schedule"], ["html", "show"]],
      { panel: "html-preview", mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "an HTML document ends a canvas expansion, and closing it closes its panel",
      [
        ["canvas", { workflow: "drama" }],
        ["html", "show"],
        ["html", "close"],
      ],
      { panel: null, mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "dropping the document leaves another panel the user opened",
      [["html", "show"], ["files"], ["html", "close"]],
      { panel: "files", mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
    [
      "the canvas needs a project",
      [["canvas", { workflow: null, hasProject: false }]],
      { panel: null, mainView: "chat", sidebarCollapsed: false, expanded: false },
    ],
  ])("%s", (_, steps, expected) => {
    expect(view(run(steps))).toEqual(expected);
  });

  it("counts each opening of a workflow canvas, which resets its width", () => {
    const once = run([["canvas", { workflow: "redraw" }]]);
    const twice = run([
      ["canvas", { workflow: "redraw" }],
      ["canvas", { workflow: "redraw" }],
      ["canvas", { workflow: "redraw" }],
    ]);
    expect(panelWidthOptions(once, "redraw", "p1").workspacePanelWidthResetKey).toBe("p1:panel:1");
    expect(panelWidthOptions(twice, "redraw", null).workspacePanelWidthResetKey).toBe("project:panel:2");
  });

  it("closes what needs a project when there is none, and ends an expansion that lost its canvas", () => {
    const canvas = run([["canvas", { workflow: "drama" }]]);
    expect(view(settlePanels(canvas, false, "drama"))).toEqual({
      panel: null,
      mainView: "chat",
      sidebarCollapsed: false,
      expanded: false,
    });
    expect(settlePanels(canvas, true, "drama")).toBe(canvas);
    expect(view(settlePanels(canvas, true, null))).toMatchObject({ panel: "canvas", expanded: false });
    const plain = run([["canvas", { workflow: null }]]);
    expect(settlePanels(plain, false, null).mainView).toBe("chat");
    const files = run([["files"]]);
    expect(settlePanels(files, false, null)).toBe(files);
  });
});

describe("an opened file", () => {
  it.each<[string, Step[], Workflow, PanelState["panel"]]>([
    ["stays in the file tree", [["files"]], "drama", "files"],
    ["stays in a plain workbench", [["workbench"]], null, "workbench"],
    ["opens the workbench with no panel", [], "drama", "workbench"],
    ["replaces an HTML preview", [["html", "show"]], null, "workbench"],
    ["leaves a canvas for the workbench", [["canvas", { workflow: "drama" }]], "drama", "workbench"],
    ["opens the tree of a redraw project, whose workbench has files of its own", [["workbench"]], "redraw", "files"],
    ["brings the chat back from the schedule", [["files"], ["view", "schedule"]], null, "workbench"],
  ])("%s", (_, steps, workflow, panel) => {
    const shown = showOpenedFile(run(steps), workflow);
    expect([shown.panel, shown.mainView]).toEqual([panel, "chat"]);
  });
});

describe("panel widths", () => {
  const open = (panel: PanelState["panel"], expanded = false): PanelState => ({
    ...INITIAL_PANEL_STATE,
    panel,
    expanded,
    canvasOpenCount: 1,
  });
  it.each<[string, PanelState, Workflow, string | null, Partial<ReturnType<typeof panelWidthOptions>>]>([
    [
      "redraw canvas while expanded",
      open("canvas", true),
      "redraw",
      null,
      {
        workspacePanelDefaultWidthRatio: 0.6,
        workspacePanelDefaultWidthCap: null,
        workspacePanelInitialWidth: "max",
        workspacePanelTemporaryWidthRatio: 0.7,
        workspacePanelWidthStorageKey: "mirevak.agent.workspacePanelWidth.redrawCanvas",
      },
    ],
    [
      "drama canvas",
      open("canvas"),
      "drama",
      null,
      {
        workspacePanelInitialWidth: "max",
        workspacePanelWidthStorageKey: "mirevak.agent.workspacePanelWidth.dramaCanvas",
      },
    ],
    [
      "drama workbench with a JSON preview",
      open("workbench"),
      "drama",
      "a/B.JSON?x=1",
      {
        workspacePanelDefaultWidthRatio: 0.65,
        workspacePanelWidthStorageKey: "mirevak.agent.workspacePanelWidth.dramaWorkbench.jsonInspector",
      },
    ],
    [
      "redraw workbench",
      open("workbench"),
      "redraw",
      "a/b.json",
      {
        workspacePanelDefaultWidthRatio: 0.3,
        workspacePanelDefaultWidthCap: null,
        workspacePanelWidthStorageKey: "mirevak.agent.workspacePanelWidth.workflowWorkbench",
      },
    ],
    [
      "plain workbench",
      open("workbench"),
      null,
      null,
      {
        workspacePanelDefaultWidthRatio: 0.4,
        workspacePanelDefaultWidthCap: 520,
        workspacePanelWidthStorageKey: "mirevak.agent.workspacePanelWidth",
      },
    ],
    [
      "project files of a drama project",
      open("files"),
      "drama",
      null,
      { workspacePanelDefaultWidthRatio: 0.4, workspacePanelWidthStorageKey: "mirevak.agent.workspacePanelWidth" },
    ],
  ])("%s", (_, state, workflow, preview, expected) => {
    expect(panelWidthOptions(state, workflow, "p1", preview)).toMatchObject(expected);
  });
});

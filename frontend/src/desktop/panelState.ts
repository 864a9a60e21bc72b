// Which right panel and main view the desktop shows, driven by the title-bar
// actions (project files, workbench, canvas). The canvas of a drama or redraw
// project opens as a wide panel that collapses the sidebar and remembers what
// was open before; the canvas of any other project takes the main view.

export type RightPanel = "files" | "workbench" | "canvas" | "html-preview" | null;
export type MainView = "chat" | "canvas" | "schedule";
export type Workflow = "drama" | "redraw" | null;

export interface PanelState {
  panel: RightPanel;
  mainView: MainView;
  sidebarCollapsed: boolean;
  /** The canvas panel is open wide, with the sidebar collapsed. */
  expanded: boolean;
  /** What the canvas panel replaced, brought back when it closes. */
  remembered: { panel: RightPanel; sidebarCollapsed: boolean } | null;
  canvasOpenCount: number;
}

export const INITIAL_PANEL_STATE: PanelState = {
  panel: null,
  mainView: "chat",
  sidebarCollapsed: false,
  expanded: false,
  remembered: null,
  canvasOpenCount: 0,
};

/** Ends an expansion, restoring the sidebar as it was before. */
function collapse(state: PanelState): PanelState {
  if (!state.expanded) return state;
  return { ...state, expanded: false, sidebarCollapsed: state.remembered?.sidebarCollapsed ?? false };
}

/**
 * Project files or workbench: pressing the open one closes it (unless `keepOpen`,
 * as in the collapsed-panel actions), else it opens. Leaving the canvas panel
 * forgets what it replaced.
 */
export function togglePanel(
  state: PanelState,
  panel: "files" | "workbench",
  { hasProject, keepOpen = false }: { hasProject: boolean; keepOpen?: boolean },
): PanelState {
  if (panel === "workbench" && !hasProject) return state;
  return openPanel(state, state.panel === panel && !keepOpen ? null : panel);
}

/**
 * An opened project file shows in the panel that embeds it: the file tree,
 * or the workbench of a project whose workbench shows the desktop's file
 * (a redraw workbench keeps files of its own, so there the tree opens).
 */
export function showOpenedFile(state: PanelState, workflow: Workflow): PanelState {
  const embeds = state.panel === "files" || (state.panel === "workbench" && workflow !== "redraw");
  if (embeds && state.mainView === "chat") return state;
  return openPanel(state, embeds ? state.panel : workflow === "redraw" ? "files" : "workbench");
}

/** Shows a panel (or none) beside the chat; leaving the canvas panel forgets what it replaced. */
function openPanel(state: PanelState, panel: RightPanel): PanelState {
  let next: PanelState = { ...state, mainView: "chat" };
  if (state.panel === "canvas") next = { ...collapse(next), remembered: null };
  return { ...next, panel };
}

/** A reply's HTML document opens in the right panel beside the chat. */
export const showHtmlPreview = (state: PanelState): PanelState =>
  state.panel === "html-preview" && state.mainView === "chat" ? state : openPanel(state, "html-preview");

/** Dropping the HTML document closes its panel when that is the one shown. */
export const closeHtmlPreview = (state: PanelState): PanelState =>
  state.panel === "html-preview" ? { ...state, panel: null } : state;

export function toggleCanvas(
  state: PanelState,
  { hasProject, workflow, keepOpen = false }: { hasProject: boolean; workflow: Workflow; keepOpen?: boolean },
): PanelState {
  if (!hasProject) return state;
  // A canvas shown closes whatever the workflow is now: it may have been
  // opened in the other form before the project's workflow became known.
  if (state.mainView === "canvas") return { ...state, mainView: "chat" };
  if (state.panel === "canvas") {
    if (keepOpen) return state;
    const restored = collapse(state);
    return { ...restored, panel: state.remembered?.panel ?? null, remembered: null };
  }
  if (workflow === null) return { ...collapse(state), mainView: "canvas", panel: null };
  return {
    ...state,
    mainView: "chat",
    remembered: { panel: state.panel, sidebarCollapsed: state.sidebarCollapsed },
    canvasOpenCount: state.canvasOpenCount + 1,
    expanded: true,
    sidebarCollapsed: true,
    panel: "canvas",
  };
}

/**
 * The canvas's own expand control: expanding remembers the sidebar, collapses
 * it and shows the canvas panel wide; restoring brings the sidebar back.
 */
export function setCanvasExpanded(state: PanelState, expanded: boolean): PanelState {
  if (!expanded) return collapse(state);
  if (state.expanded) return state;
  const replaced = state.panel === "canvas" ? (state.remembered?.panel ?? null) : state.panel;
  return {
    ...state,
    remembered: { panel: replaced, sidebarCollapsed: state.sidebarCollapsed },
    expanded: true,
    sidebarCollapsed: true,
    mainView: "chat",
    panel: "canvas",
  };
}

/** The main view of the sidebar's entries: the schedule centre closes the right panel, the chat leaves it. */
export function showMainView(state: PanelState, view: "chat" | "schedule"): PanelState {
  if (view === "chat") return state.mainView === "chat" ? state : { ...state, mainView: "chat" };
  return { ...collapse(state), mainView: "schedule", panel: null, remembered: null };
}

/** The layout's sidebar toggle; showing the sidebar ends an expansion. */
export function setSidebarCollapsed(state: PanelState, collapsed: boolean): PanelState {
  return { ...state, sidebarCollapsed: collapsed, expanded: collapsed ? state.expanded : false };
}

/**
 * Keeps the state sound for the current project: without one the workbench and
 * canvas close and the canvas view returns to the chat; with a workflow the
 * canvas view becomes its canvas panel; an expansion ends once the panel is no
 * longer a drama or redraw canvas.
 */
export function settlePanels(state: PanelState, hasProject: boolean, workflow: Workflow): PanelState {
  let next = state;
  if (!hasProject) {
    if (next.panel === "workbench" || next.panel === "canvas") next = { ...next, panel: null };
    if (next.mainView === "canvas") next = { ...next, mainView: "chat" };
  }
  // The canvas view opened before the project turned out to be a drama or
  // redraw one (a press while the switch to it was under way) becomes that
  // workflow's canvas panel, so the user's canvas stays open in its own form.
  if (hasProject && workflow !== null && next.mainView === "canvas")
    next = toggleCanvas({ ...next, mainView: "chat" }, { hasProject, workflow });
  if (next.expanded && !(next.panel === "canvas" && workflow !== null)) next = collapse(next);
  return next;
}

export interface PanelWidthOptions {
  workspacePanelDefaultWidthRatio: number;
  workspacePanelDefaultWidthCap: number | null;
  workspacePanelInitialWidth: "stored" | "max";
  workspacePanelTemporaryWidthRatio?: number;
  workspacePanelWidthStorageKey: string;
  workspacePanelWidthResetKey?: string;
}

const WIDTH_KEY = "mirevak.agent.workspacePanelWidth";

/** How wide the layout makes each panel, and under which key it remembers the width. */
export function panelWidthOptions(
  state: PanelState,
  workflow: Workflow,
  projectId: string | null,
  previewPath: string | null = null,
): PanelWidthOptions {
  if (state.panel === "canvas" && workflow !== null) {
    return {
      workspacePanelDefaultWidthRatio: 0.6,
      workspacePanelDefaultWidthCap: null,
      workspacePanelInitialWidth: "max",
      ...(state.expanded ? { workspacePanelTemporaryWidthRatio: 0.7 } : {}),
      workspacePanelWidthStorageKey: `${WIDTH_KEY}.${workflow === "redraw" ? "redrawCanvas" : "dramaCanvas"}`,
      workspacePanelWidthResetKey: [projectId || "project", "panel", state.canvasOpenCount].join(":"),
    };
  }
  if (state.panel === "workbench" && workflow !== null) {
    const jsonPreview = workflow === "drama" && /\.json$/i.test((previewPath ?? "").split(/[?#]/)[0]);
    return {
      workspacePanelDefaultWidthRatio: jsonPreview ? 0.65 : 0.3,
      workspacePanelDefaultWidthCap: null,
      workspacePanelInitialWidth: "stored",
      workspacePanelWidthStorageKey: `${WIDTH_KEY}.${jsonPreview ? "dramaWorkbench.jsonInspector" : "workflowWorkbench"}`,
    };
  }
  return {
    workspacePanelDefaultWidthRatio: 0.4,
    workspacePanelDefaultWidthCap: 520,
    workspacePanelInitialWidth: "stored",
    workspacePanelWidthStorageKey: WIDTH_KEY,
  };
}

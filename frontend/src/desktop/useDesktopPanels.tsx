import { useCallback, useEffect, useMemo, useState } from "react";
import {
  closeHtmlPreview,
  INITIAL_PANEL_STATE,
  panelWidthOptions,
  setCanvasExpanded,
  setSidebarCollapsed,
  settlePanels,
  showHtmlPreview,
  showMainView,
  showOpenedFile,
  toggleCanvas,
  togglePanel,
  type PanelState,
  type Workflow,
} from "./panelState";
import { PanelActions } from "./PanelViews";

/**
 * The desktop's right panel, main view and sidebar state with the title-bar
 * actions that drive them, kept sound for the current project.
 */
export function useDesktopPanels(projectId: string | null, workflow: Workflow) {
  const [panels, setPanels] = useState<PanelState>(INITIAL_PANEL_STATE);
  const hasProject = projectId !== null;
  useEffect(() => setPanels((state) => settlePanels(state, hasProject, workflow)), [panels, hasProject, workflow]);

  /** The three actions; in the collapsed-panel corner (`keepOpen`) the open panel stays open. */
  const actions = (keepOpen: boolean) => (
    <PanelActions
      panel={panels.panel}
      mainView={panels.mainView}
      hasProject={hasProject}
      onToggleFiles={() => setPanels((state) => togglePanel(state, "files", { hasProject, keepOpen }))}
      onToggleWorkbench={() => setPanels((state) => togglePanel(state, "workbench", { hasProject, keepOpen }))}
      onToggleCanvas={() => setPanels((state) => toggleCanvas(state, { hasProject, workflow, keepOpen }))}
    />
  );

  // Opened for the user by what the panels show (the redraw workspace, a link, a search result).
  const showWorkbench = useCallback(
    () => setPanels((state) => togglePanel(state, "workbench", { hasProject, keepOpen: true })),
    [hasProject],
  );
  const showFiles = useCallback(
    () => setPanels((state) => togglePanel(state, "files", { hasProject, keepOpen: true })),
    [hasProject],
  );
  const showCanvas = useCallback(
    () => setPanels((state) => (state.panel === "canvas" ? state : toggleCanvas(state, { hasProject, workflow }))),
    [hasProject, workflow],
  );

  /** Shows a panel that embeds the desktop's open file, unless one is shown. */
  const showFilePanel = useCallback(() => setPanels((state) => showOpenedFile(state, workflow)), [workflow]);

  const htmlPreviewPanel = useMemo(
    () => ({
      show: () => setPanels(showHtmlPreview),
      close: () => setPanels(closeHtmlPreview),
    }),
    [],
  );

  return {
    panels,
    htmlPreviewPanel,
    showWorkbench,
    showFiles,
    showCanvas,
    showFilePanel,
    actions,
    /** The panel's width; a drama workbench showing a JSON document opens wider. */
    widthOptions: (openedPath: string | null) => panelWidthOptions(panels, workflow, projectId, openedPath),
    setCanvasExpanded: (expanded: boolean) => setPanels((state) => setCanvasExpanded(state, expanded)),
    /** What a canvas needs to show and change its expansion over the window. */
    canvasLayout: {
      layoutExpanded: panels.expanded,
      onLayoutExpandedChange: (expanded: boolean) => setPanels((state) => setCanvasExpanded(state, expanded)),
    },
    setSidebarCollapsed: (collapsed: boolean) => setPanels((state) => setSidebarCollapsed(state, collapsed)),
    showMainView: (view: "chat" | "schedule") => setPanels((state) => showMainView(state, view)),
    /** Shows the canvas (a workflow's canvas panel, else the canvas view) unless it is already shown. */
    openCanvas: () =>
      setPanels((state) =>
        (workflow !== null ? state.panel === "canvas" : state.mainView === "canvas")
          ? state
          : toggleCanvas(state, { hasProject, workflow }),
      ),
  };
}

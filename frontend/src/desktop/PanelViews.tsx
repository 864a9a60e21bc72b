import { FolderTree, LayoutDashboard, Waypoints } from "lucide-react";
import { lazy, Suspense, type ComponentProps, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ProjectRecord } from "../bridge";
import type { CanvasFocus } from "../canvas/frame/canvasFocus";
import type { TextKey } from "../shared/lib/textKeys";
import { DragRegion } from "../shared/ui/DragRegion";
import { ProjectPickerList } from "../workspace/ProjectFilesPanel";
import type { MainView, RightPanel } from "./panelState";
import { redrawWorkflowVariant, type RedrawWorkflowVariant } from "../redraw/model/variant";
import { Tooltip } from "../shared/ui/Tooltip";

const RedrawCanvas = lazy(() => import("../redraw/canvas/RedrawCanvas"));

export interface PanelActionsProps {
  panel: RightPanel;
  mainView: MainView;
  hasProject: boolean;
  onToggleFiles(): void;
  onToggleWorkbench(): void;
  onToggleCanvas(): void;
}

/** The three title-bar actions: project files, workbench and canvas. */
export function PanelActions({
  panel,
  mainView,
  hasProject,
  onToggleFiles,
  onToggleWorkbench,
  onToggleCanvas,
}: PanelActionsProps) {
  const { t } = useTranslation();
  const buttons = [
    {
      id: "files",
      icon: FolderTree,
      label: t("agent.desktop.fileOverviewTitle"),
      active: panel === "files",
      onClick: onToggleFiles,
      disabled: false,
    },
    {
      id: "workbench",
      icon: LayoutDashboard,
      label: t("agent.desktop.workbenchTitle"),
      active: panel === "workbench",
      onClick: onToggleWorkbench,
      disabled: !hasProject,
    },
    {
      id: "canvas",
      icon: Waypoints,
      label: t("agent.desktop.canvasTitle"),
      active: panel === "canvas" || mainView === "canvas",
      onClick: onToggleCanvas,
      disabled: !hasProject,
    },
  ];
  return (
    <div className="no-drag flex items-center gap-0.5" data-no-drag data-testid="panel-actions">
      {buttons.map(({ id, icon: Icon, label, active, onClick, disabled }) => (
        <Tooltip key={id} label={label}>
          <button
            type="button"
            className="flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-accent aria-pressed:bg-accent aria-pressed:text-foreground disabled:opacity-40"
            aria-label={label}
            aria-pressed={active}
            disabled={disabled}
            onClick={onClick}
            data-testid={`panel-action-${id}`}
          >
            <Icon className="size-4" />
          </button>
        </Tooltip>
      ))}
    </div>
  );
}

/** The panels shown in this frame; the HTML preview brings its own. */
type FramedPanel = Exclude<RightPanel, null | "html-preview">;

const PANEL_TITLES: Record<FramedPanel, TextKey> = {
  files: "agent.desktop.fileOverviewTitle",
  workbench: "agent.desktop.workbenchTitle",
  canvas: "agent.desktop.canvasTitle",
};

/**
 * The right panel's frame: its own title bar with the actions, over what the
 * panel holds. Without a project, project files offers the projects to open.
 */
export function RightPanelView({
  panel,
  project,
  projects,
  actions,
  onOpenProject,
  workbench,
  workbenchFrame,
  canvasAgent,
  canvasFocus,
  projectIndex,
  redrawVariant = null,
  canvasLayout,
}: {
  panel: FramedPanel;
  project: ProjectRecord | null;
  projects: ProjectRecord[];
  actions: ReactNode;
  onOpenProject(project: ProjectRecord): void;
  /** What a workflow shows in the workbench under the panel's title bar. */
  workbench?: ReactNode;
  /** A workflow's own workbench, which brings its own title bar. */
  workbenchFrame?: ReactNode;
  /** How the canvas hands instructions to the agent. */
  canvasAgent?: ComponentProps<typeof RedrawCanvas>["agent"];
  /** Where the redraw canvas should look when it opens. */
  canvasFocus?: CanvasFocus | null;
  /** The redraw layout the desktop took the project for, also before a first send gave it its type. */
  redrawVariant?: RedrawWorkflowVariant | null;
  /** The project's index as the workspace panel keeps it, for the canvas. */
  projectIndex: ComponentProps<typeof RedrawCanvas>["projectIndex"];
  /** The canvas's expansion over the window. */
  canvasLayout?: Pick<ComponentProps<typeof RedrawCanvas>, "layoutExpanded" | "onLayoutExpandedChange">;
}) {
  const { t } = useTranslation();
  if (panel === "workbench" && workbenchFrame) return workbenchFrame;
  const variant = project ? (redrawVariant ?? redrawWorkflowVariant({ project })) : null;
  if (panel === "canvas" && project && variant) {
    return (
      <Suspense fallback={null}>
        <RedrawCanvas
          project={project}
          variant={variant}
          titleBarActions={actions}
          presentation="panel"
          agent={canvasAgent}
          canvasFocus={canvasFocus}
          projectIndex={projectIndex}
          {...canvasLayout}
        />
      </Suspense>
    );
  }
  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="right-panel" data-panel={panel}>
      <DragRegion className="flex h-11 shrink-0 items-center gap-2 px-3" data-testid="right-panel-title-bar">
        <h2 className="min-w-0 flex-1 truncate font-medium">{t(PANEL_TITLES[panel])}</h2>
        {actions}
      </DragRegion>
      {panel === "workbench" && workbench ? (
        <div className="min-h-0 flex-1 text-sm">{workbench}</div>
      ) : (
        <div className="min-h-0 flex-1 overflow-y-auto px-3 pb-3 text-sm">
          {project ? (
            <ProjectHeading project={project} />
          ) : (
            <ProjectPickerList projects={projects} onOpenProject={onOpenProject} />
          )}
        </div>
      )}
    </div>
  );
}

function ProjectHeading({ project }: { project: ProjectRecord }) {
  return (
    <div className="flex flex-col gap-0.5 py-1">
      <span className="font-medium">{project.name}</span>
      <span className="agent-text-meta break-all text-muted-foreground" data-testid="panel-project-path">
        {project.path}
      </span>
    </div>
  );
}

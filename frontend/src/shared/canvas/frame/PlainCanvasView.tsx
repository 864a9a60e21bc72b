import type { ReactNode } from "react";
import { SkillCanvasPage } from "./SkillCanvasPage";
import { useCanvasNavigation } from "./useCanvasNavigation";

export interface PlainCanvasViewProps {
  project: { id: string; name: string; projectType: string | null; workflowSkillPath: string | null };
  workflowSkillPath: string;
  titleBarActions?: ReactNode;
}

const NONE: never[] = [];

/**
 * The canvas of a project without a drama or redraw workflow, shown in place
 * of the chat: the frame with its own title bar and menu, whose entries have
 * no canvas of their own, so it shows the empty state.
 */
export default function PlainCanvasView({ project, workflowSkillPath, titleBarActions }: PlainCanvasViewProps) {
  const navigation = useCanvasNavigation({
    projectId: project.id,
    projectName: project.name,
    projectType: project.projectType ?? "",
    projectWorkflowSkillPath: project.workflowSkillPath ?? "",
    workflowSkillPath,
    scriptEpisodes: NONE,
    redrawVariant: null,
    redrawEpisodes: NONE,
    redrawSegments: NONE,
  });
  return (
    <SkillCanvasPage
      projectId={project.id}
      navigation={navigation}
      scopeKey={`${project.id}:standard`}
      isLoading={false}
      isEmpty
      presentation="page"
      titleBarActions={titleBarActions}
      renderCanvas={() => null}
    />
  );
}

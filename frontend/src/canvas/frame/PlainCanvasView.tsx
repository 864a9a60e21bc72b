import type { ReactNode } from "react";
import { SkillCanvasPage } from "./SkillCanvasPage";
import { useStandardNavigation } from "./useCanvasNavigation";

export interface PlainCanvasViewProps {
  project: { id: string; name: string; projectType: string | null; workflowSkillPath: string | null };
  workflowSkillPath: string;
  titleBarActions?: ReactNode;
  /** In place of the chat (the canvas button's own form), or in the right panel (kept open from another project). */
  presentation?: "page" | "panel";
}

/**
 * The canvas of a project without a drama or redraw workflow: the frame
 * with its own title bar and menu, whose entries have no canvas of their
 * own, so it shows the empty state.
 */
export default function PlainCanvasView({
  project,
  workflowSkillPath,
  titleBarActions,
  presentation = "page",
}: PlainCanvasViewProps) {
  const navigation = useStandardNavigation(project, workflowSkillPath);
  return (
    <SkillCanvasPage
      projectId={project.id}
      navigation={navigation}
      scopeKey={`${project.id}:standard`}
      isLoading={false}
      isEmpty
      presentation={presentation}
      titleBarActions={titleBarActions}
      renderCanvas={() => null}
    />
  );
}

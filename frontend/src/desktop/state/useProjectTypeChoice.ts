import { useMemo, useState } from "react";
import type { ProjectRecord, WorkflowProjectType } from "../../bridge";
import { useStableCallback } from "../../shared/useStableCallback";
import { useWorkflowProjectTypes } from "../data/nativeQueries";
import { classifyProject } from "../projectClassification";
import {
  defaultType,
  isDramaPath,
  isDramaProjectType,
  isRedrawFamilyPath,
  isRedrawFamilyType,
  isUniversalType,
  LEGACY_REDRAW_TYPE,
  offeredTypes,
  pickTypeForProject,
  workflowPathOf,
} from "../projectTypes";

/**
 * The project type of the next new chat: the types offered, the chosen one,
 * and the workflow a new conversation will be created with.
 */
export function useProjectTypeChoice() {
  const workflowTypes = useWorkflowProjectTypes();
  const types = useMemo(() => offeredTypes(workflowTypes), [workflowTypes]);
  const [selectedTypeId, setSelectedTypeId] = useState<string | null>(null);
  const [pendingWorkflowPath, setPendingWorkflowPath] = useState<string | null>(null);
  const selectedType =
    types.find((type) => type.id === selectedTypeId) ??
    (selectedTypeId === LEGACY_REDRAW_TYPE.id ? LEGACY_REDRAW_TYPE : defaultType(types));

  /** Chooses the type a project works in (or the one `path` names); returns it. */
  const pickType = useStableCallback((project: ProjectRecord | null, path?: string | null) => {
    const picked = pickTypeForProject(types, project, path);
    setSelectedTypeId(picked?.id ?? null);
    return picked;
  });

  /**
   * Whether a new chat in `project` must keep the project's type: a project
   * that already works in a drama or redraw workflow keeps it, and so does one
   * whose folder holds drama files or whose drama workspace this page prepared
   * (unless the all-purpose type is chosen).
   */
  const lockedFor = (
    project: ProjectRecord | null,
    conversationOpen: boolean,
    folder: { dramaFiles: boolean; preparedHere: boolean } = { dramaFiles: false, preparedHere: false },
  ) => {
    if (conversationOpen || !project) return false;
    const projectType = project.projectType ?? null;
    const workflowPath = project.workflowSkillPath ?? null;
    const universal = selectedType !== null && isUniversalType(selectedType);
    if (folder.preparedHere && !universal) return true;
    if (folder.dramaFiles) return true;
    if (isRedrawFamilyType(projectType) || isRedrawFamilyPath(workflowPath)) return true;
    if (isDramaProjectType(projectType) && workflowPath?.trim() === "drama-gen/SKILL.md") return true;
    return (isDramaProjectType(projectType) || isDramaPath(workflowPath)) && !pendingWorkflowPath && !universal;
  };

  return {
    types,
    selectedType,
    /**
     * What the current project is and which workflow path a send carries;
     * `indexedPaths` are the project folder's files (null while its index is
     * not known), whose drama files make a project without a type a drama one.
     */
    classify: (
      project: ProjectRecord | null,
      conversation: { workflowSkillPath?: string | null } | null,
      indexedPaths: readonly string[] | null,
    ) =>
      classifyProject({
        project,
        conversation: conversation ? { workflowSkillPath: conversation.workflowSkillPath ?? null } : null,
        pendingWorkflowPath,
        selectedType,
        indexedPaths,
      }),
    /**
     * The type the composer shows and the options it shows it among. A chat
     * whose type is settled (an open conversation, a locked project) shows the
     * type of the workflow path it works with, `settledPath`; a free new chat
     * the chosen type. A type that is not offered (the legacy one) joins the
     * options, so that the label never falls back to another type's.
     */
    composerChoice: (project: ProjectRecord | null, settledPath: string | null | undefined) => {
      const shown = settledPath === undefined ? selectedType : pickTypeForProject(types, project, settledPath);
      const options = shown && !types.some((type) => type.id === shown.id) ? [...types, shown] : types;
      return { shown, options };
    },
    pendingWorkflowPath,
    setPendingWorkflowPath,
    pickType,
    lockedFor,
    /** The user chose a type for the next new chat. */
    selectType: (type: WorkflowProjectType) => {
      setSelectedTypeId(type.id);
      setPendingWorkflowPath(workflowPathOf(type));
    },
    /** The default type, chosen for a new chat outside any project. */
    pickDefault: () => {
      const picked = defaultType(types);
      setSelectedTypeId(picked?.id ?? null);
      return picked;
    },
  };
}

export type ProjectTypeChoice = ReturnType<typeof useProjectTypeChoice>;
